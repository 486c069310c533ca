// Template and control ids of the two settings dialogs and of the spool
// status window (res/<lang>/plugin.rc).
#pragma once

// Custom Properties dialog.
constexpr unsigned IDD_CUSTOM_SETTINGS = 101;
// Control ids need to be unique only within their own dialog template. The Custom Properties ids
// below may repeat ids of the Paper Config dialog.
constexpr int IDC_APPLY_COLOR_CONVERSION = 1001;
constexpr int IDC_PAPER_TYPE = 1002;
constexpr int IDC_HELP_BUTTON = 1003;
// The original-colour combos are IDC_ORIGINAL_COLOR1, 2 and 3, which are not consecutive.
// color_row maps row 0..2 to them and rows 3..5 to IDC_CONVERTED_COLOR1..3.
constexpr int IDC_ORIGINAL_COLOR1 = 1004;
constexpr int IDC_CONVERT_ALL_TO_BLACK = 1005;
constexpr int IDC_ORIGINAL_COLOR2 = 1006;
constexpr int IDC_ORIGINAL_COLOR3 = 1007;
constexpr int IDC_CONVERTED_COLOR1 = 1008;
constexpr int IDC_CONVERTED_COLOR2 = 1009;
constexpr int IDC_CONVERTED_COLOR3 = 1010;
constexpr int IDC_COLOR_MODE = 1011;
constexpr int IDC_GAMMA = 1012;
constexpr int IDC_SUBST_APPLY1 = 1021;
constexpr int IDC_SUBST_APPLY2 = 1022;
constexpr int IDC_SUBST_APPLY3 = 1023;
constexpr int IDC_BIDIRECTIONAL = 1028;
constexpr int IDC_QUALITY_TEXT = 1031;
constexpr int IDC_PAPER_CONFIG = 1032;
constexpr int IDC_IMPORT = 1033;
constexpr int IDC_EXPORT = 1034;

// Paper Config dialog.
constexpr unsigned IDD_DETAIL_SETTING = 133;
// This repeats 1031 (IDC_QUALITY_TEXT), and IDC_BLACK_SLIDER repeats 1034 (IDC_EXPORT). The two
// dialogs are separate templates, so the ids never meet in one window.
constexpr int IDC_RESET_TO_DEFAULTS = 1031;
constexpr int IDC_BLACK_SLIDER = 1034;
constexpr int IDC_BLACK_EDIT = 1036;
constexpr int IDC_COLOR_SLIDER = 1045;
constexpr int IDC_COLOR_EDIT = 1046;
constexpr int IDC_BLACK_LABEL = 1047;
constexpr int IDC_COLOR_LABEL = 1048;
constexpr int IDC_COLOR_MIN_TEXT = 1049;
constexpr int IDC_COLOR_MAX_TEXT = 1050;
constexpr int IDC_COLOR_PERCENT_TEXT = 1051;
