// The sample-count dialog: five radio buttons, each setting the count, and an OK button.
#include "multisample/SampleDlg.h"

BEGIN_MESSAGE_MAP(CSampleDlg, CDialog)
    ON_BN_CLICKED(IDC_SAMPLE_1X, OnSample1X)
    ON_BN_CLICKED(IDC_SAMPLE_2X, OnSample2X)
    ON_BN_CLICKED(IDC_SAMPLE_4X, OnSample4X)
    ON_BN_CLICKED(IDC_SAMPLE_8X, OnSample8X)
    ON_BN_CLICKED(IDC_SAMPLE_16X, OnSample16X)
    ON_BN_CLICKED(IDC_SAMPLE_OK, OnSampleOK)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

// Template 103 with the given parent; the prompt text is set here, the count in OnInitDialog.
CSampleDlg::CSampleDlg(CWnd* pParent)
    : CDialog(IDD, pParent),
      // "选择采样参数"
      m_strPrompt("\xd1\xa1\xd4\xf1\xb2\xc9\xd1\xf9\xb2\xce\xca\xfd"),
      m_nSamples(0) {
    // The layer builds the dialog from the template the program hands it.
    RegisterResourceTemplates();
}

// The prompt is the only exchanged value.
void CSampleDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SAMPLE_PROMPT, m_strPrompt);
}

// Shows the prompt, starts at one sample and checks the 1X button.
BOOL CSampleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nSamples = 1;
    CWnd* pButton = GetDlgItem(IDC_SAMPLE_1X);
    if (pButton) pButton->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
    return TRUE;
}

// 1X chosen.
void CSampleDlg::OnSample1X() { m_nSamples = 1; }
// 2X chosen.
void CSampleDlg::OnSample2X() { m_nSamples = 2; }
// 4X chosen.
void CSampleDlg::OnSample4X() { m_nSamples = 4; }
// 8X chosen.
void CSampleDlg::OnSample8X() { m_nSamples = 8; }
// 16X chosen.
void CSampleDlg::OnSample16X() { m_nSamples = 16; }

// OK: reads the controls back and ends the dialog with IDOK.
void CSampleDlg::OnSampleOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

// Close request: the dialog's default processing.
void CSampleDlg::OnClose() { Default(); }
