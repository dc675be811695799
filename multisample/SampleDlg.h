// The start-up dialog (template 103) that asks for the sample count.
#pragma once

#include "platform/afxwin.h"
#include "res/dialog_templates.h"

class CSampleDlg : public CDialog {
public:
    explicit CSampleDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_SAMPLE_DIALOG };

    CString m_strPrompt;  // exchanged with the label 1002
    int m_nSamples;       // the chosen sample count, defined from OnInitDialog on

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSample1X();
    void OnSample2X();
    void OnSample4X();
    void OnSample8X();
    void OnSample16X();
    void OnSampleOK();
    void OnClose();

    DECLARE_MESSAGE_MAP()
};
