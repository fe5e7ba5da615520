' needs: register
' A document template stored with "UploadTemplate", read back with "DownloadTemplate" and
' printed with the caller's data by "PrintTemplateDocument" (nested host tables, VBScript's
' 16-bit integers inside them, Cyrillic texts, a date and a number format). run.sh checks the
' printed lines on the paper tape (templates.tape).
Dim drv, inData, outData, r, sections, data, back

Function Fields(fixed, resizable, length, align, caption, attrs)
  Fields = Array(fixed, resizable, length, align, 0, 0, False, False, False, False, False, _
                 Table(Array(attrs)), 0)
End Function

Set drv = CreateObject("VornEq.FeliksRMK")
r = drv.SetSettings(OneSetting("PortNumber", gPort), outData, 0)
r = drv.Enable(inData, outData, 0)
CheckEq "Enable on the emulator", r, True

sections = Table(Array(Array("Талон", False, False, Table(Array( _
  Array(False, 1, 1, Table(Array( _
    Fields(False, True, 1, 2, "", Array("", False, False, 0, "", False, "", "", "ТАЛОН НА ДОСТАВКУ")))), True), _
  Array(False, 1, 3, Table(Array( _
    Fields(False, False, 7, 0, "", Array("", False, False, 0, "", False, "", "", "Адрес:")), _
    Fields(False, True, 1, 0, "", Array("Адрес", False, False, 0, "", True, "", "", "")))), False), _
  Array(False, 1, 1, Table(Array( _
    Fields(False, False, 7, 0, "", Array("", False, False, 0, "", False, "", "", "Когда:")), _
    Fields(False, True, 1, 1, "", Array("Дата", False, False, 2, "DF=dd.MM.yyyy HH:mm", True, "", "", "")))), False), _
  Array(False, 1, 1, Table(Array( _
    Fields(False, False, 7, 0, "", Array("", False, False, 0, "", False, "", "", "Сумма:")), _
    Fields(False, True, 1, 1, "", Array("Сумма", False, False, 1, "NFD=2", True, "", " руб.", "")))), False))))))

r = drv.UploadTemplate(Array(7, "Талон на доставку", sections), outData, 0)
CheckEq "UploadTemplate", r, True
If Not r And IsArray(outData) Then Note "UploadTemplate: " & outData(0) & " " & outData(1)

r = drv.DownloadTemplate(Array(7), outData, 0)
CheckEq "DownloadTemplate", r, True
If r Then
  CheckEq "template description comes back", outData(0), "Талон на доставку"
  back = outData(1)
  CheckEq "sections come back: name", back(0, 0), "Талон"
  CheckEq "sections come back: bounds", UBound(back, 1), UBound(sections, 1)
End If

data = Table(Array(Array("Талон", Table(Array( _
  Array("Адрес", "ул. Садовая, 15, кв. 42, код домофона 42К"), _
  Array("Дата", DateSerial(2026, 12, 12) + TimeSerial(18, 30, 0)), _
  Array("Сумма", 1094.03))))))
r = drv.PrintTemplateDocument(Array(data, 7, 0, False), outData, 0)
CheckEq "PrintTemplateDocument", r, True
If Not r And IsArray(outData) Then Note "PrintTemplateDocument: " & outData(0) & " " & outData(1)

r = drv.PrintTemplateDocument(Array(data, 99, 0, False), outData, 0)
CheckEq "PrintTemplateDocument with an unknown template", r, False
CheckFailure "unknown template", r, outData, 3007, "Шаблон не найден"

r = drv.Disable(inData, outData, 0)
Set drv = Nothing
Finish
