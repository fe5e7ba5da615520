// Identifiers of the controls of the page "Параметры" and of the windows it opens, shared by
// their descriptions (settings_windows_desc.cpp) and the GUI test program that drives them with
// window messages. The numbers are stable. Every window is a standard dialog (class "#32770"):
// "ОК" is IDOK (1) and "Отмена" (or "Закрыть") IDCANCEL (2), so Enter and Esc work as in every
// Windows dialog. The captions live in the descriptions only.
#pragma once

#include "settingsui/window_desc.h"

namespace feliks::fiscal::settings::ids {

inline constexpr int kOk = settingsui::kIdOk;
inline constexpr int kCancel = settingsui::kIdCancel;

// ---- The page "Параметры" (a child dialog on its tab) ------------------------------------------
inline constexpr int kPage = 3000;            // the page's window as a control of the common window
inline constexpr int kPort = 3001;            // cbbPortNumber (the port selector)
inline constexpr int kBaudRate = 3002;        // cbbBaudRate
inline constexpr int kPassword = 3003;        // edtPassword
inline constexpr int kTestConnection = 3004;  // "Проверка связи"
inline constexpr int kCommonParams = 3010;    // "Основные параметры"
inline constexpr int kHeaderFooter = 3011;    // "Вид чека"
inline constexpr int kSetDateTime = 3012;     // "Изменить дату и время"
inline constexpr int kReports = 3013;         // "Отчеты"
inline constexpr int kTaxes = 3014;           // "Отделы/Налоги"
inline constexpr int kOperators = 3015;       // "Операторы и пароли"

// ---- The table windows -------------------------------------------------------------------------
// The progress bar (hidden when idle). Its window user data (GWLP_USERDATA) counts the readings
// and savings that have ended, so a test program knows when the register's work is over.
inline constexpr int kProgress = 3101;
// A check box of the options table: kOptionFirst + its field number.
inline constexpr int kOptionFirst = 3200;
// Grids, one row per item (the column titles are the title row); the number column is column 0.
// The grid's in-place editor (kGridEditor) opens on the current cell with F2, Enter, a typed key
// or a click.
inline constexpr int kHeaderGrid = 3301;
inline constexpr int kFooterGrid = 3302;
inline constexpr int kOperatorsGrid = 3303;
inline constexpr int kTaxesGrid = 3304;
inline constexpr int kTaxType = 3305;           // the tax type list
inline constexpr int kGridEditor = 3306;        // of the one grid, or of the header grid
inline constexpr int kFooterGridEditor = 3307;  // of the footer grid

// ---- "Отчеты" ----------------------------------------------------------------------------------
inline constexpr int kXReport = 3401;
inline constexpr int kZReport = 3402;
inline constexpr int kReportByDates = 3403;
inline constexpr int kDateFrom = 3404;
inline constexpr int kDateTo = 3405;
inline constexpr int kDatesKind = 3406;  // "Краткий"/"Полный"
inline constexpr int kReportByShifts = 3407;
inline constexpr int kShiftFrom = 3408;
inline constexpr int kShiftTo = 3409;
inline constexpr int kShiftsKind = 3410;

}  // namespace feliks::fiscal::settings::ids
