/* Resource and control ids of the configuration dialog, shared by the resource script
   (data/windows/config_dialog.rc) and the dialog procedure (uConfigDialogWin.cpp). Plain
   macros only: the resource compiler reads this file too. */
#ifndef QM_CONFIG_DIALOG_IDS_H
#define QM_CONFIG_DIALOG_IDS_H

#define IDD_QM_CONFIG 200

/* Ids 1 and 2 are what Enter and Escape send; no control has them, so they press nothing. */
#define IDC_QM_PANEL1 1001
#define IDC_QM_PREVIEW 1002
#define IDC_QM_TITLE 1003
#define IDC_QM_DESC 1004
#define IDC_QM_PANEL3 1010
#define IDC_QM_STRETCH 1011
#define IDC_QM_AUTOPREVIEW 1012
#define IDC_QM_SOUND 1013
#define IDC_QM_PROPORTIONAL 1014
#define IDC_QM_SPEED 1015
#define IDC_QM_MUSIC 1016
#define IDC_QM_SPEEDLABEL 1017
#define IDC_QM_RESET 1018
#define IDC_QM_OK 1020
#define IDC_QM_CANCEL 1021

/* Window classes the dialog registers before it loads the template. */
#define QM_PANEL_CLASS "QuillmerePanel"
#define QM_FLAT_BUTTON_CLASS "QuillmereFlatButton"

#endif
