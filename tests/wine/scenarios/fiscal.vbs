' needs: register
' A shift on the register emulator driven as the host drives it: connect, state, open the
' shift, a fiscal sale, its non-fiscal copy, cash in and out, a refused withdrawal, free text,
' clock, X and Z reports, and a link fault. The paper tape is checked by run.sh against
' fiscal.tape.
Dim drv, inData, outData, r, items(9, 0), pays(3, 0), common(13), state, doc, n

Set drv = CreateObject("VornEq.FeliksRMK")
r = drv.SetSettings(OneSetting("PortNumber", gPort), outData, 0)
If gPort = 0 Then
  ' Port 0 opens no port: the virtual register is reached only by its own switch.
  r = drv.Enable(inData, outData, 0)
  CheckEq "Enable on port 0 without the switch", r, False
  If IsArray(outData) Then CheckEq "port 0 answers the port error", outData(0), 1011
  r = drv.SetSettings(OneSetting("VirtualDevice", True), outData, 0)
  CheckEq "switch the virtual register on", r, True
End If
r = drv.Enable(inData, outData, 0)
CheckEq "Enable on the emulator", r, True
If Not r And IsArray(outData) Then Note "Enable: " & outData(0) & " " & outData(1)

r = drv.GetDeviceInfo(inData, outData, 0)
CheckEq "device type", outData(0), "FiscalPrinter"
CheckEq "model name", outData(2), "Kolt: Фискальный регистратор Феликс-РМК"
CheckEq "processor name", outData(6), "VornEq.FeliksRMK"
If gPort = 0 Then
  Check "the description names the virtual register", InStr(outData(9), "Виртуальный ККМ") > 0
Else
  Check "the description of a real port is plain", InStr(outData(9), "Виртуальный") = 0
End If

r = drv.GetFPStateInfo(inData, outData, 0)
CheckEq "GetFPStateInfo", r, True
If r Then
  CheckEq "state has eleven elements", UBound(outData), 10
  If UBound(outData) = 10 Then CheckEq "serial number is a text", VarType(outData(10)), vbString
  If UBound(outData) = 10 And gPort = 0 Then
    CheckEq "the virtual register's serial number is no register's", outData(10), "00000000"
  End If
End If

r = drv.OpenDay(Array("1", "Иванова А. П."), outData, 0)
CheckEq "OpenDay", r, True
If r Then
  CheckEq "OpenDay gives DocumentResult", UBound(outData), 3
  CheckEq "OpenDay date kind", VarType(outData(3)), vbDate
Else
  Note "OpenDay: " & Show(outData)
End If

' One line of bread, paid in cash.
items(0, 0) = "Хлеб Бородинский"
items(1, 0) = ""
items(2, 0) = ""
items(3, 0) = 1
items(4, 0) = CCur(52.9)
items(5, 0) = 2.0
items(6, 0) = ""
items(7, 0) = CCur(0)
items(8, 0) = CCur(0)
items(9, 0) = CCur(105.8)
pays(0, 0) = 1
pays(1, 0) = CCur(200)
pays(2, 0) = ""
pays(3, 0) = "Наличными"
common(0) = 0
common(1) = True
common(2) = 0
common(3) = CCur(105.8)
common(4) = CCur(105.8)
common(5) = ""
common(6) = "Магазин у дома"
common(7) = "Спасибо за покупку!"
common(8) = 0
common(9) = 1
common(10) = 0
common(11) = Now
common(12) = "Ждём вас снова!"
common(13) = "Иванова А. П."
r = drv.PrintReceipt(Array(items, pays, common), outData, 0)
CheckEq "fiscal PrintReceipt", r, True
If IsArray(outData) Then
  If r Then doc = outData
  If r Then
    Check "receipt number is positive", outData(1) > 0
  Else
    Note "PrintReceipt: " & Show(outData(0)) & " " & Show(outData(1))
  End If
End If

r = drv.GetLastDocInfo(inData, outData, 0)
CheckEq "GetLastDocInfo", r, True
If r And IsArray(doc) Then
  CheckEq "last document is the receipt", outData(1), doc(1)
End If

' The same receipt as a non-fiscal copy.
common(1) = False
common(6) = "КОПИЯ ЧЕКА"
r = drv.PrintReceipt(Array(items, pays, common), outData, 0)
CheckEq "non-fiscal PrintReceipt", r, True

' A receipt table with too few columns is refused before the register is touched.
Dim shortItems(5, 0)
r = drv.PrintReceipt(Array(shortItems, pays, common), outData, 0)
CheckFailure "receipt with a short item table", r, outData, 1004, "Ошибка входных параметров команды"

r = drv.Encash(Array(1, CCur(5000)), outData, 0)
CheckEq "cash deposit", r, True
' The register refuses a withdrawal beyond its cash with error 152 and its own text.
r = drv.Encash(Array(0, CCur(100000)), outData, 0)
CheckFailure "withdrawal beyond the cash", r, outData, 3653, "В ККМ нет денег для выплаты"

r = drv.PrintText(Array("Строка текста: ЁЖИК ёжик" & vbCrLf & "вторая строка"), outData, 0)
CheckEq "PrintText", r, True

r = drv.GetDateTime(inData, outData, 0)
CheckEq "GetDateTime", r, True
If r Then
  CheckEq "clock is a date", VarType(outData(0)), vbDate
  Check "clock is near now", Abs(CDbl(outData(0)) - CDbl(Now)) < 1
End If

r = drv.SetDateTime(Array(Now), outData, 0)
CheckEq "SetDateTime", r, True
r = drv.GetCountersInfo(inData, outData, 0)
CheckEq "GetCountersInfo", r, True
If r Then CheckEq "counters table and payment table", UBound(outData), 1

r = drv.SetDateTime(Array("not a date"), outData, 0)
CheckFailure "SetDateTime with a text", r, outData, 1004, "Ошибка входных параметров команды"

r = drv.PrintXReport(inData, outData, 0)
CheckEq "PrintXReport", r, True
r = drv.PrintZReport(inData, outData, 0)
CheckEq "PrintZReport", r, True

r = drv.Disable(inData, outData, 0)
CheckEq "Disable", r, True


' The link: a port with nothing behind it.
r = drv.SetSettings(OneSetting("VirtualDevice", False), outData, 0)
r = drv.SetSettings(OneSetting("PortNumber", 9), outData, 0)
r = drv.Enable(inData, outData, 0)
CheckEq "Enable without a register", r, False
If IsArray(outData) Then
  Note "no register: " & outData(0) & " " & outData(1)
  CheckEq "link fault code", outData(0), 1011
  CheckEq "link fault text", outData(1), "Порт недоступен"
End If

Set drv = Nothing
Finish
