' needs: register
' The short round of the 32-bit stage (scripts/wine32-emulated.sh): the object by its ProgID,
' its description, a shift on the register emulator with one fiscal receipt, the X and Z reports,
' and a second object standing in front of the native test component ("InitProxyVorn"), whose
' exported entry points the driver calls as __stdcall on i686. The tape is checked by run.sh
' against smoke.tape.
Dim drv, proxy, inData, outData, r, items(9, 0), pays(3, 0), common(13), text

Set drv = CreateObject("VornEq.FeliksRMK")
r = drv.GetDeviceInfo(inData, outData, 0)
CheckEq "GetDeviceInfo", r, True
CheckEq "device type", outData(0), "FiscalPrinter"
CheckEq "model name", outData(2), "Kolt: Фискальный регистратор Феликс-РМК"
CheckEq "processor name", outData(6), "VornEq.FeliksRMK"

r = drv.SetSettings(OneSetting("PortNumber", gPort), outData, 0)
CheckEq "SetSettings", r, True
r = drv.Enable(inData, outData, 0)
CheckEq "Enable on the emulator", r, True
If Not r And IsArray(outData) Then Note "Enable: " & outData(0) & " " & outData(1)

r = drv.OpenDay(Array("1", "Иванова А. П."), outData, 0)
CheckEq "OpenDay", r, True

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
If r Then
  Check "receipt number is positive", outData(1) > 0
ElseIf IsArray(outData) Then
  Note "PrintReceipt: " & Show(outData(0)) & " " & Show(outData(1))
End If

r = drv.PrintXReport(inData, outData, 0)
CheckEq "PrintXReport", r, True
' The shift is closed again, so the scenarios after this one find the register as before.
r = drv.PrintZReport(inData, outData, 0)
CheckEq "PrintZReport", r, True
r = drv.Disable(inData, outData, 0)
CheckEq "Disable", r, True
Set drv = Nothing

' A wrapped native component: its entry points are looked up by their plain names and called
' with the Windows calling convention of the platform.
Check "the native test component is built", gFso.FileExists(gWorkDir & "feliks_test_component.dll")
Set proxy = CreateObject("VornEq.FeliksRMK")
text = ""
r = proxy.InitProxyVorn(2, "TestDriver", gWorkDir & "feliks_test_component.dll", "Model1", text)
CheckEq "InitProxyVorn with the native component", r, True
CheckEq "InitProxyVorn text", text, "Нет ошибок"
r = proxy.GetDeviceInfo(inData, outData, 0)
CheckEq "GetDeviceInfo through the component", r, True
If r Then Note "through the component: " & outData(2) & " / " & outData(9)
Set proxy = Nothing
Finish
