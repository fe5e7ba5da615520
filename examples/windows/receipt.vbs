' A day at the till with the Феликс-РМК driver, in VBScript (Windows Script Host).
'
' Run it with the 32-bit script host (the driver is a 32-bit DLL):
'   C:\Windows\SysWOW64\cscript.exe //nologo receipt.vbs [COM port number]
' The register is on COM1 unless a port number is given. This file is UTF-8 here; the script
' host reads ANSI or UTF-16, so save it as ANSI (Cyrillic, 1251) or Unicode before running.
Option Explicit

Dim drv, outData, ok, port
port = 1
If WScript.Arguments.Count > 0 Then port = CInt(WScript.Arguments(0))

Set drv = CreateObject("VornEq.FeliksRMK")

' Settings: read the table, change the values, give it back. Columns are [column, row]:
' column 0 is the setting's ID, column 1 its value.
ok = drv.GetSettings(Empty, outData, 0)
Dim settings, row
settings = outData(0)
For row = 0 To UBound(settings, 2)
  Select Case settings(0, row)
    Case "PortNumber": settings(1, row) = port
    Case "BaudRate": settings(1, row) = 115200
  End Select
Next
ok = drv.SetSettings(Array(settings), outData, 0)

' Every call answers True or False; on False, OutData is (result code, its text).
Sub Check(ok, what, outData)
  If Not ok Then
    WScript.Echo what & " failed: " & outData(0) & " " & outData(1)
    If outData(0) = 70 Then WScript.Echo "  (call Enable first, on the same object)"
    drv.Disable Empty, Empty, 0
    WScript.Quit 1
  End If
End Sub

Check drv.Enable(Empty, outData, 0), "Enable", outData

' The state, read by name: (DrawerState, KeyState, RecState, JrnState, SlpEmpty, DayState, ...).
Const DayState = 5, SerialNumber = 10
Check drv.GetFPStateInfo(Empty, outData, 0), "GetFPStateInfo", outData
WScript.Echo "Register " & outData(SerialNumber) & ", shift open: " & (outData(DayState) = 0)
If outData(DayState) <> 0 Then
  Check drv.OpenDay(Array("1", "Иванова А. П."), outData, 0), "OpenDay", outData
End If

' A receipt: two items and two payments. Tables are indexed (column, row).
Dim items(9, 1), pays(3, 1), common(4)
items(0, 0) = "Хлеб Бородинский": items(3, 0) = 1: items(4, 0) = CCur(52.9)
items(5, 0) = 2: items(7, 0) = CCur(0): items(8, 0) = CCur(0): items(9, 0) = CCur(105.8)
items(0, 1) = "Молоко 3,2%": items(3, 1) = 1: items(4, 1) = CCur(89.9)
items(5, 1) = 1: items(7, 1) = CCur(0): items(8, 1) = CCur(0): items(9, 1) = CCur(89.9)
pays(0, 0) = 4: pays(1, 0) = CCur(100): pays(3, 0) = "Платежной картой"
pays(0, 1) = 1: pays(1, 1) = CCur(100): pays(3, 1) = "Наличными"
common(0) = 0          ' a sale
common(1) = True       ' fiscal
common(3) = CCur(195.7)
common(4) = CCur(195.7)
Check drv.PrintReceipt(Array(items, pays, common), outData, 0), "PrintReceipt", outData
' OutData: (DayNum, RecNum, DocumentNum, RecDate).
WScript.Echo "Receipt " & outData(1) & " of shift " & outData(0) & ", document " & outData(2)

Check drv.PrintXReport(Empty, outData, 0), "PrintXReport", outData

' A failure handled by its code and text: a withdrawal of more cash than the drawer holds.
ok = drv.Encash(Array(0, CCur(1000000)), outData, 0)
If Not ok Then WScript.Echo "Encash refused as expected: " & outData(0) & " " & outData(1)

drv.Disable Empty, outData, 0
WScript.Echo "Done."
