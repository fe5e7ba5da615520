' How the binding refuses calls and reports failures: E_NOTIMPL for unknown names,
' E_INVALIDARG for a bad TimeOut, E_FAIL without the method flag, DISP_E_EXCEPTION with the
' exception's text when a private method fails, and write-back rules.
Dim drv, mgr, inData, outData, desc, r, n, d, s

Set drv = CreateObject("VornEq.FeliksRMK")
Set mgr = CreateObject("FeliksTest.EqManager")

' Unknown name: GetIDsOfNames answers E_NOTIMPL (VBScript reports it as error 445).
On Error Resume Next
r = drv.NoSuchMethod(inData, outData, 0)
n = Err.Number
Err.Clear
On Error GoTo 0
Note "unknown method error " & n
Check "unknown method is refused", n = 445 Or n = &H80004001

' Two arguments for a public method: E_INVALIDARG, nothing runs, nothing written back.
outData = "kept"
On Error Resume Next
r = drv.GetDeviceInfo(inData, outData)
n = Err.Number
Err.Clear
On Error GoTo 0
Note "missing TimeOut error " & n
Check "missing TimeOut is E_INVALIDARG", n = 5 Or n = &H80070057
CheckEq "missing TimeOut leaves OutData", outData, "kept"

' A TimeOut that is not an integer: E_INVALIDARG.
On Error Resume Next
r = drv.GetDeviceInfo(inData, outData, "soon")
n = Err.Number
Err.Clear
On Error GoTo 0
Check "text TimeOut is E_INVALIDARG", n = 5 Or n = &H80070057
CheckEq "text TimeOut leaves OutData", outData, "kept"

' A 16-bit TimeOut is widened; a fourth argument is ignored.
r = drv.GetDeviceInfo(inData, outData, CInt(7))
CheckEq "16-bit TimeOut", r, True
r = drv.GetDeviceInfo(inData, outData, 0, "extra")
CheckEq "fourth argument ignored", r, True

' A property assignment is not a method call: E_FAIL.
On Error Resume Next
drv.Close = 1
n = Err.Number
Err.Clear
On Error GoTo 0
Note "property put error " & n
Check "property put is E_FAIL", n = &H80004005

' A private method that fails: the host's error travels back as DISP_E_EXCEPTION with code
' 1001, the message and the exception class.
mgr.SetAppProperty "ModelsFolder", "C:\models"
mgr.SetFailure "GetAppProperty", "Хост недоступен"
On Error Resume Next
r = drv.Init(mgr, desc)
n = Err.Number
d = Err.Description
s = Err.Source
Err.Clear
On Error GoTo 0
Note "exception number " & n & ", source " & s
CheckEq "private method exception code", n, 1001
CheckEq "private method exception message", d, "Хост недоступен"
Check "private method exception source names the class", Len(s) > 0
mgr.SetFailure "GetAppProperty", ""

' A public method whose host call fails: False with [1001, message].
r = drv.Init(mgr, desc)
CheckEq "Init after the failure is cleared", r, True

' By-value arguments stay the caller's; by-reference ones receive the description.
desc = "before"
r = drv.Open("Dev2", (desc))
CheckEq "by-value description untouched", desc, "before"
r = drv.Open(12345, desc)
CheckEq "Open with a number", r, False
CheckEq "Open with a number: description", desc, "Ошибка входных параметров команды"

' Arrays with other bounds and dimensions reach the driver and come back unchanged through
' SetSettings/GetSettings (values are stored as given).
Dim grid(2, 1), table, row
grid(0, 0) = "a" : grid(1, 0) = 1.5 : grid(2, 0) = Null
grid(0, 1) = True : grid(1, 1) = CCur(12.3456) : grid(2, 1) = "Ёж"
r = drv.SetSettings(OneSetting("DefaultTimeOut", grid), outData, 0)
r = drv.GetSettings(inData, outData, 0)
table = outData(0)
row = SettingRow(table, "DefaultTimeOut")
If row >= 0 Then
  Dim back
  back = table(1, row)
  Check "2-D array round trip is an array", IsArray(back)
  If IsArray(back) Then
    CheckEq "2-D array bound 1", UBound(back, 1), 2
    CheckEq "2-D array bound 2", UBound(back, 2), 1
    CheckEq "2-D array [0,0]", back(0, 0), "a"
    CheckEq "2-D array [1,0]", back(1, 0), 1.5
    Check "2-D array [2,0] Null", IsNull(back(2, 0))
    CheckEq "2-D array [0,1]", back(0, 1), True
    CheckEq "2-D array [1,1] currency kind", VarType(back(1, 1)), vbCurrency
    CheckEq "2-D array [1,1]", back(1, 1), CCur(12.3456)
    CheckEq "2-D array [2,1] Cyrillic", back(2, 1), "Ёж"
  End If
End If

Set drv = Nothing
Set mgr = Nothing
Finish
