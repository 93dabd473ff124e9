/* Resource identifiers, beside the resources they name: res/ztsetup.rc,
   the code that loads them and the tests. One definition each. Plain
   macros: the resource compiler understands nothing else. */
#ifndef ZT_RES_RESOURCE_IDS_H_
#define ZT_RES_RESOURCE_IDS_H_

#define IDI_INSTALLER 100

#define IDD_OVERWRITE 101
#define IDD_PROGRESS 102
#define IDD_DESTINATION 103

/* The uninstall script's template, resource type "BINARY". */
#define IDR_UNINSTALL_TEMPLATE 117

/* File-type icons of the overwrite question. */
#define IDI_BATCH 105
#define IDI_PICTURE 106
#define IDI_COMPILED_HELP 107
#define IDI_LIBRARY 108
#define IDI_PROGRAM 109
#define IDI_HELP_BOOK 110
#define IDI_WEB_PAGE 111
#define IDI_SETTINGS 112
#define IDI_DOCUMENT 113
#define IDI_TEXT 114

/* Overwrite question. */
#define IDC_OVERWRITE_OK 1001
#define IDC_OVERWRITE_ALL 1002
#define IDC_EXISTS_LINE 1003
#define IDC_EXISTING_SIZE 1004
#define IDC_EXISTING_DATE 1005
#define IDC_ENTRY_SIZE 1006
#define IDC_ENTRY_DATE 1007
#define IDC_CHOICE_OVERWRITE 1008
#define IDC_CHOICE_IF_NEWER 1009
#define IDC_CHOICE_SKIP 1010
#define IDC_EXISTING_ICON 1013
#define IDC_ENTRY_ICON 1014

/* Destination dialog. The worker's completion and failure commands (1018,
   1019) belong to no control. */
#define IDC_DESTINATION 1011
#define IDC_BROWSE 1012
#define IDC_CREATE_SHORTCUTS 1017

/* Progress window. */
#define IDC_FILE_PROGRESS 1015
#define IDC_CURRENT_NAME 1016
#define IDC_TOTAL_PROGRESS 1017

#endif
