// Identifiers of the settings windows' controls and menu commands, and the captions a test
// program finds them by. The windows' descriptions and the GUI test program under Wine
// both use this one list; the numbers are stable (a test program built against an older copy
// keeps working).
//
// Both windows are standard modal dialogs (window class "#32770"): OK is IDOK (1) and Cancel
// IDCANCEL (2), so Enter and Esc work as in every Windows dialog. A control is found with
// GetDlgItem(dialog, id); a menu command is sent as WM_COMMAND(MAKEWPARAM(id, 0), 0) to the
// dialog that owns the menu (the popup menu need not be open).
#pragma once

namespace feliks::settingsui::ids {

// ---- Windows ---------------------------------------------------------------------------------
inline constexpr const char* kDialogClass = "#32770";
inline constexpr const char* kCommonCaption = "Настройки";              // TfrmCommonSettings
inline constexpr const char* kSettingsListCaption = "Список настроек";  // TfrmSettingsList
// The yellow context-help popup (a plain window of its own class, no caption).
inline constexpr const char* kHelpPopupClass = "FeliksHelpPopup";

// ---- Shared by both windows ------------------------------------------------------------------
inline constexpr int kOK = 1;      // "ОК" (IDOK)
inline constexpr int kCancel = 2;  // "Отмена" (IDCANCEL)

// ---- Common settings window ------------------------------------------------------------------
inline constexpr int kHeader = 1100;         // the coloured band
inline constexpr int kLogo = 1101;           // imgLogo: click opens the developer's web address
inline constexpr int kModelName = 1102;      // lbModelName
inline constexpr int kDriverVersion = 1103;  // lbDiverVersion
inline constexpr int kPages = 1104;  // pcPages (tab control); last tab "Информация"
inline constexpr int kAdditionally = 1105;  // btnSetDefault "Дополнительно": opens the menu
inline constexpr int kInfoPage = 1110;  // tsInfo: the information tab's child window
// Information tab: caption labels ("Тип:" ...) and value labels, in row order.
inline constexpr int kTypeCaption = 1111;
inline constexpr int kModelCaption = 1112;
inline constexpr int kVersionCaption = 1113;
inline constexpr int kDeveloperCaption = 1114;
inline constexpr int kDescriptionCaption = 1115;
inline constexpr int kContactCaption = 1116;
inline constexpr int kTypeInfo = 1121;         // lbTypeInfo
inline constexpr int kModelInfo = 1122;        // lbModelInfo
inline constexpr int kVersionInfo = 1123;      // lbVerInfo
inline constexpr int kDeveloperInfo = 1124;    // lbDeveloperInfo
inline constexpr int kDescriptionInfo = 1125;  // lbDescriptionInfo
inline constexpr int kContactInfo = 1126;      // lbContactinfo

// Popup menu "Дополнительно" (mAdditionaly).
inline constexpr int kMenuReset = 1201;  // "Установить значения по-умолчанию"
inline constexpr int kMenuDeviceTest = 1202;  // "Выполнить тест устройства"
inline constexpr int kMenuSettingsList = 1203;  // "Показать полный список настроек"
inline constexpr int kMenuHelp = 1204;  // "Справка"
// The device's additional actions: kMenuActionFirst + the action's index.
inline constexpr int kMenuActionFirst = 1300;
inline constexpr int kMenuActionLast = 1399;

// ---- Settings list window --------------------------------------------------------------------
inline constexpr int kSettingsList = 2101;  // lvSettings (report list view, virtual rows)
inline constexpr int kStatus = 2102;        // stStatus: the selected setting's description
inline constexpr int kListDefault = 2103;   // btnDefault "По-умолчанию": all settings
inline constexpr int kEdit = 2104;          // edEdit: in-place edit box (hidden when idle)
inline constexpr int kComboEdit = 2105;     // cbEdit: in-place drop-down "False"/"True"
// Popup menu of the list (PopupMenu1).
inline constexpr int kMenuEdit = 2201;     // "Редактировать"
inline constexpr int kMenuDefault = 2202;  // "По-умолчанию": the selected setting

// ---- Help contexts ---------------------------------------------------------------------------
inline constexpr int kHelpAdditionally = 1000;
inline constexpr int kHelpOK = 1001;
inline constexpr int kHelpCancel = 1002;
inline constexpr int kHelpWindow = 1003;
inline constexpr int kHelpPages = 10000;

}  // namespace feliks::settingsui::ids
