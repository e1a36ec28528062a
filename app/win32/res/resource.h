// Resource identifiers of Veltrix.exe.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VELTRIX_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_RESULT 1000
#define IDC_SUCCESS 1001
#define IDM_ABOUTBOX 0x0010
