// msaa-compare's report: the JSON document's fields and rounding (one form with the title's),
// and the sheet's row of error-map crops with the legend beside it.
#include <gtest/gtest.h>

#include <limits>

#include "compare_picture.h"
#include "compare_report.h"

namespace {

// Fields left unset below are expected as 0 in the JSON, so this test also relies on the defaults
// of ModeReport and its figures.
TEST(CompareReport, JsonHoldsEveryModeWithTheTitlesRounding) {
    std::vector<ModeReport> modes(3);
    modes[0].name = "truth";
    modes[0].word = "truth";
    modes[0].nSamplesObtained = 64;
    // JSON has no literal for infinity, so this value has to come out as null.
    modes[0].figures.dPsnr = std::numeric_limits<double>::infinity();
    modes[1].name = "off";
    modes[1].word = "off";
    // Two decimals are kept: 41.236 becomes 41.24, and the 22.104 below becomes 22.10.
    modes[1].figures.dMeanAliased = 41.236;
    modes[1].figures.nP99Aliased = 120;
    modes[1].figures.dPsnr = 22.104;
    modes[1].figures.nMaxError = 201;
    // The quotes must be escaped in the JSON but stay plain in the sheet label.
    modes[2].name = "MSAA \"4\"";
    modes[2].word = "msaa4";
    modes[2].nSamplesObtained = 4;
    // The double nearest to 9.995 lies slightly below it, so two decimals give 9.99 and not 10.00.
    // JSON, label and title words must all agree on this.
    modes[2].figures.dMeanAliased = 9.995;
    modes[2].figures.nP99Aliased = 33;
    modes[2].figures.dPsnr = 30.0;
    modes[2].nPartialEdgePixels = 777;
    std::string json = ReportJson("grid", 200, 1024, 768, 5000, modes);
    EXPECT_EQ(json,
              "{\n"
              "  \"scene\": \"grid\",\n"
              "  \"frame\": 200,\n"
              "  \"width\": 1024,\n"
              "  \"height\": 768,\n"
              "  \"aliased_pixels\": 5000,\n"
              "  \"modes\": [\n"
              "    {\"mode\": \"truth\", \"word\": \"truth\", \"samples\": 64, \"mean_aliased\": 0.00, "
              "\"p99_aliased\": 0, \"psnr_db\": null, \"max_error\": 0, \"partial_edge_pixels\": 0},\n"
              "    {\"mode\": \"off\", \"word\": \"off\", \"samples\": 0, \"mean_aliased\": 41.24, "
              "\"p99_aliased\": 120, \"psnr_db\": 22.10, \"max_error\": 201, \"partial_edge_pixels\": 0},\n"
              "    {\"mode\": \"MSAA \\\"4\\\"\", \"word\": \"msaa4\", \"samples\": 4, \"mean_aliased\": 9.99, "
              "\"p99_aliased\": 33, \"psnr_db\": 30.00, \"max_error\": 0, \"partial_edge_pixels\": 777}\n"
              "  ]\n"
              "}\n");
    // The label says the same figures as the title's words.
    EXPECT_EQ(ReportLabel(modes[2]), "MSAA \"4\" (GOT 4)\nERR 9.99  P99 33\nPSNR 30.00 DB\n777 PARTIAL EDGE PIXELS");
    EXPECT_EQ(DescribeFigures(modes[2].figures), "err 9.99, p99 33, PSNR 30.00 dB");
}

TEST(CompareReport, SheetGainsARowOfErrorMapCropsAndTheLegend) {
    SheetColumn a, b;
    a.frame = RgbPicture::Filled(40, 30, 0x000000);
    b.frame = RgbPicture::Filled(40, 30, 0x101010);
    a.label = b.label = "X";
    // Composed before any map is set, as the baseline. The crop of 8 by 6 pixels at scale 8 covers
    // 64 by 48 on the sheet, the sizes expected below.
    RgbPicture plain = ComposeSheet({a, b}, 20, 15, 8, 6, 8);
    // The error map of the second column: level 20 everywhere, a colour no frame has.
    b.heat = RgbPicture::Filled(40, 30, HeatColour(20));
    a.heat = RgbPicture::Filled(40, 30, 0);
    RgbPicture sheet = ComposeSheet({a, b}, 20, 15, 8, 6, 8);
    EXPECT_GT(sheet.height, plain.height + 48) << "a row as tall as the crops";
    EXPECT_GT(sheet.width, plain.width) << "room for the legend";
    long heat = 0, white = 0;
    // Colours are counted over the whole sheet, so the checks do not depend on where the row or
    // the legend is placed.
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            if (sheet.At(x, y) == HeatColour(20)) ++heat;
            if (sheet.At(x, y) == 0xFFFFFF) ++white;
        }
    // A lower bound, so the same colour elsewhere, as in a legend, does no harm.
    EXPECT_GE(heat, 64 * 48) << "the second column's magnified error-map crop";
    EXPECT_GT(white, 0) << "the legend's top";
    // Without maps nothing changes.
    long plainHeat = 0;
    // Each match adds 1. A sum of zero shows that frames, labels and crop marker do not supply the
    // colour counted above.
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) plainHeat += plain.At(x, y) == HeatColour(20);
    EXPECT_EQ(plainHeat, 0);
}

}  // namespace
