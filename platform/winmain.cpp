// The process entry hands over to the framework's entry.
#include "afxwin.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
