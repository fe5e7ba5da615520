' Helpers shared by the Wine acceptance scenarios. run.sh puts this file in front of each
' scenario, converts the result to code page 1251 and runs it under "wine cscript //nologo".
' Arguments: 0 report file (UTF-16, read back by run.sh), 1 work folder holding the DLLs
' (with a trailing backslash), 2-4 the DLL's major, minor and build numbers, 5 the COM port
' number linked to the register emulator (0 when there is none; port+1 is an emulator out of
' paper, port-1 a silent one), 6 the emulator's paper tape file (empty when there is none).
' Wine's console mangles non-ASCII text, so every result goes to the UTF-16 report, and texts
' are compared here, inside the script.

Dim gFso, gReport, gChecks, gFailures, gWorkDir, gMajor, gMinor, gBuild, gPort, gTapeFile
Set gFso = CreateObject("Scripting.FileSystemObject")
Set gReport = gFso.CreateTextFile(WScript.Arguments(0), True, True)
gWorkDir = WScript.Arguments(1)
gMajor = CLng(WScript.Arguments(2))
gMinor = CLng(WScript.Arguments(3))
gBuild = CLng(WScript.Arguments(4))
gPort = CLng(WScript.Arguments(5))
gTapeFile = ""
If WScript.Arguments.Count > 6 Then gTapeFile = WScript.Arguments(6)
gChecks = 0
gFailures = 0

Function Show(v)
  If IsObject(v) Then
    Show = "Object"
  ElseIf IsArray(v) Then
    Show = "Array(" & LBound(v) & ".." & UBound(v) & ")"
  ElseIf IsEmpty(v) Then
    Show = "Empty"
  ElseIf IsNull(v) Then
    Show = "Null"
  Else
    Show = TypeName(v) & ":" & CStr(v)
  End If
End Function

Sub Note(text)
  gReport.WriteLine "     " & text
End Sub

Sub Check(name, condition)
  gChecks = gChecks + 1
  If condition Then
    gReport.WriteLine "PASS " & name
  Else
    gFailures = gFailures + 1
    gReport.WriteLine "FAIL " & name
  End If
End Sub

' Equal values of the same family: a text never equals a number, True never equals -1.
Function SameValue(actual, expected)
  SameValue = False
  If IsObject(actual) Or IsObject(expected) Or IsArray(actual) Or IsArray(expected) Then Exit Function
  If IsEmpty(expected) Then
    SameValue = IsEmpty(actual)
    Exit Function
  End If
  If IsNull(expected) Or IsNull(actual) Or IsEmpty(actual) Then Exit Function
  If (VarType(actual) = vbString) <> (VarType(expected) = vbString) Then Exit Function
  If (VarType(actual) = vbBoolean) <> (VarType(expected) = vbBoolean) Then Exit Function
  SameValue = (actual = expected)
End Function

Sub CheckEq(name, actual, expected)
  gChecks = gChecks + 1
  If SameValue(actual, expected) Then
    gReport.WriteLine "PASS " & name
  Else
    gFailures = gFailures + 1
    gReport.WriteLine "FAIL " & name & ": got " & Show(actual) & ", want " & Show(expected)
  End If
End Sub

' A failed public call: value False and OutData = [code, description].
Sub CheckFailure(name, result, outData, code, description)
  CheckEq name & " result", result, False
  If IsArray(outData) Then
    CheckEq name & " code", outData(0), code
    CheckEq name & " description", outData(1), description
  Else
    Check name & " OutData is an array (got " & Show(outData) & ")", False
  End If
End Sub

Function TodayText()
  TodayText = Year(Now) & "." & Right("0" & Month(Now), 2) & "." & Right("0" & Day(Now), 2)
End Function

Function ReadAnsiFile(path)
  ReadAnsiFile = ""
  If Not gFso.FileExists(path) Then Exit Function
  Dim f
  Set f = gFso.OpenTextFile(path, 1, False, 0)
  If Not f.AtEndOfStream Then ReadAnsiFile = f.ReadAll
  f.Close
End Function

' Row index of a setting in a "GetSettings" table, or -1.
Function SettingRow(table, id)
  Dim i
  SettingRow = -1
  For i = LBound(table, 2) To UBound(table, 2)
    If table(0, i) = id Then
      SettingRow = i
      Exit Function
    End If
  Next
End Function

' A "SetSettings" InData holding one row (id, value).
Function OneSetting(id, value)
  Dim table(6, 0)
  table(0, 0) = id
  table(1, 0) = value
  OneSetting = Array(table)
End Function

' A host table indexed [column, row] from a list of rows (rows may differ in length).
Function Table(rows)
  Dim r, c, cols, t, row
  cols = 0
  For r = 0 To UBound(rows)
    If UBound(rows(r)) + 1 > cols Then cols = UBound(rows(r)) + 1
  Next
  ReDim t(cols - 1, UBound(rows))
  For r = 0 To UBound(rows)
    row = rows(r)
    For c = 0 To UBound(row)
      t(c, r) = row(c)
    Next
  Next
  Table = t
End Function

Sub Finish()
  gReport.WriteLine "SUMMARY checks=" & gChecks & " failures=" & gFailures
  gReport.WriteLine "END-OF-SCRIPT"
  gReport.Close
  WScript.Echo "END-OF-SCRIPT"
End Sub
