' Lifecycle, device information, settings table, the equipment manager and the debug log, as
' the host drives them through IDispatch.
Dim drv, mgr, inData, outData, desc, r, info, table, row, logText, devFolder

Set drv = CreateObject("VornEq.FeliksRMK")
Set mgr = CreateObject("FeliksTest.EqManager")

' ---- Device information: 15 fields, the DLL's own version resource ----
r = drv.GetDeviceInfo(inData, outData, 0)
CheckEq "GetDeviceInfo result", r, True
Check "GetDeviceInfo gives an array", IsArray(outData)
If IsArray(outData) Then
  CheckEq "GetDeviceInfo lower bound", LBound(outData), 0
  CheckEq "GetDeviceInfo upper bound", UBound(outData), 14
  CheckEq "GetDeviceInfo major version", outData(3), gMajor
  CheckEq "GetDeviceInfo minor version", outData(4), gMinor
  CheckEq "GetDeviceInfo build number", outData(5), gBuild
  CheckEq "GetDeviceInfo ProcessorType", outData(7), 1
  CheckEq "GetDeviceInfo IsSettingsDlgExist kind", VarType(outData(8)), vbBoolean
End If

' Method names resolve in any letter case.
outData = Empty
r = drv.GETDEVICEINFO(inData, outData, 0)
CheckEq "upper-case method name", r, True
r = drv.getdeviceinfo(inData, outData, 0)
CheckEq "lower-case method name", r, True

' ---- Settings table ----
outData = Empty
r = drv.GetSettings(inData, outData, 0)
CheckEq "GetSettings result", r, True
If IsArray(outData) Then
  CheckEq "GetSettings one element", UBound(outData), 0
  table = outData(0)
  CheckEq "settings table columns", UBound(table, 1), 6
  row = SettingRow(table, "DefaultTimeOut")
  Check "DefaultTimeOut is listed", row >= 0
  If row >= 0 Then
    CheckEq "DefaultTimeOut caption", table(5, row), "Таймаут по умолчанию"
    CheckEq "DefaultTimeOut type", table(2, row), "Number"
  End If
  row = SettingRow(table, "DebugLogEnabled")
  Check "DebugLogEnabled is listed", row >= 0
  If row >= 0 Then CheckEq "DebugLogEnabled caption", table(5, row), "Отладочный лог"
Else
  Check "GetSettings gives an array", False
End If

r = drv.SetSettings(OneSetting("defaulttimeout", 45), outData, 0)
CheckEq "SetSettings result", r, True
CheckEq "SetSettings success leaves OutData Empty", outData, Empty
r = drv.GetSettings(inData, outData, 0)
table = outData(0)
row = SettingRow(table, "DefaultTimeOut")
If row >= 0 Then CheckEq "SetSettings stored the value", table(1, row), 45

r = drv.SetSettings("not a table", outData, 0)
CheckFailure "SetSettings with a string", r, outData, 1004, "Ошибка входных параметров команды"

' ---- Init and Open ----
desc = "unchanged?"
r = drv.Init("not an object", desc)
CheckEq "Init without an object", r, False
CheckEq "Init without an object: description", desc, "Ошибка входных параметров команды"

devFolder = gWorkDir & "devices\Dev1\"
mgr.SetAppProperty "ModelsFolder", gWorkDir & "models"
mgr.SetAppProperty "Language", "ru"
mgr.SetAppProperty "DevicesFolder", gWorkDir & "devices"
r = drv.Init(mgr, desc)
CheckEq "Init with the equipment manager", r, True
Check "Init asked the host for ModelsFolder", InStr(mgr.LastCall("GetAppProperty"), "|") > 0
Check "Init read host properties (" & mgr.CallCount() & " calls)", mgr.CallCount() >= 2

r = drv.Open("Dev1", desc)
CheckEq "Open", r, True
CheckEq "Open asked for DevicesFolder", mgr.LastCall("GetAppProperty"), _
  "GetAppProperty|String:Dev1|String:DevicesFolder|String:"

' ---- Debug log in the device folder ----
' With the register emulator on COM gPort the driver connects; without it, COM9 has nothing
' behind it and "Enable" must fail cleanly with a text (the log is opened before connecting).
Dim port
port = gPort
If port = 0 Then port = 9
r = drv.SetSettings(OneSetting("PortNumber", port), outData, 0)
r = drv.SetSettings(OneSetting("DebugLogEnabled", True), outData, 0)
CheckEq "switch the debug log on", r, True
outData = "host value"
r = drv.Enable(inData, outData, 0)
If gPort > 0 Then
  CheckEq "Enable", r, True
  CheckEq "Enable success writes Empty back", outData, Empty
Else
  CheckEq "Enable on a port with no register", r, False
  If IsArray(outData) Then
    Note "Enable without a register: " & outData(0) & " " & outData(1)
    Check "Enable failure has a code", outData(0) <> 0
    Check "Enable failure has a text", Len(outData(1)) > 0
  Else
    Check "Enable failure gives [code, text]", False
  End If
End If
r = drv.GetDeviceInfo(inData, outData, 0)
info = outData
r = drv.Disable(inData, outData, 0)
CheckEq "Disable", r, True
logText = ReadAnsiFile(devFolder & "Debug_" & TodayText() & ".log")
Check "debug log written in the device folder", Len(logText) > 0
Check "debug log has the opening block", InStr(logText, "============Begin debug log=============") > 0
Check "debug log has the driver version", _
  InStr(logText, "driver ver.: " & vbTab & gMajor & "." & gMinor & "." & gBuild) > 0
Check "debug log has the device ID", InStr(logText, "device ID: " & vbTab & "Dev1") > 0
Check "debug log has the call line", InStr(logText, "> GetDeviceInfo: " & vbTab & "InData: ") > 0
Check "debug log has the result line", InStr(logText, "< GetDeviceInfo: " & vbTab & "Result=True; OutData: ") > 0
Check "debug log lists the settings", InStr(logText, "DebugLogEnabled: " & vbTab & "True") > 0
Check "debug log hides the passwords", InStr(logText, "ConnectPassword: " & vbTab & "'0000'") = 0

' ---- Health, settings window, Close ----
r = drv.CheckHealth(inData, outData, 0)
CheckEq "CheckHealth", r, (gPort > 0)
' On Windows "ShowSettingsDlg" opens a modal window, which only the GUI test (a virtual X
' server and a program that presses its buttons) can close.
CheckEq "GetDeviceInfo says the settings window exists", info(8), True
If Not info(8) Then
  r = drv.ShowSettingsDlg(inData, outData, 0)
  CheckFailure "ShowSettingsDlg without a window", r, outData, 1003, "Команда не поддерживаеся устройством"
End If
r = drv.Close()
CheckEq "Close", r, True

' Without a device folder the debug log lands beside the DLL.
Dim drv3
Set drv3 = CreateObject("VornEq.FeliksRMK")
r = drv3.SetSettings(OneSetting("PortNumber", port), outData, 0)
r = drv3.SetSettings(OneSetting("DebugLogEnabled", True), outData, 0)
r = drv3.Enable(inData, outData, 0)
r = drv3.GetDeviceInfo(inData, outData, 0)
r = drv3.Disable(inData, outData, 0)
logText = ReadAnsiFile(gWorkDir & "Debug_" & TodayText() & ".log")
Check "debug log beside the DLL without a device folder", _
  InStr(logText, "< GetDeviceInfo: " & vbTab & "Result=True") > 0
Set drv3 = Nothing

' A second object is a separate instance with its own settings.
Dim drv2
Set drv2 = CreateObject("VornEq.FeliksRMK")
r = drv2.GetSettings(inData, outData, 0)
table = outData(0)
row = SettingRow(table, "DefaultTimeOut")
If row >= 0 Then CheckEq "a new instance has default settings", table(1, row), 120
Set drv2 = Nothing

Set drv = Nothing
Set mgr = Nothing
Finish
