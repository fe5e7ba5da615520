' needs: register
' Register refusals and link faults with their Russian texts: a register out of paper (COM
' gPort+1) refuses printing with its error 103, a silent register (COM gPort-1) is reported as
' not answering, and the driver stays usable for the next call.
Dim drv, inData, outData, r

Set drv = CreateObject("VornEq.FeliksRMK")

r = drv.SetSettings(OneSetting("PortNumber", gPort + 1), outData, 0)
r = drv.Enable(inData, outData, 0)
CheckEq "Enable on the register without paper", r, True
r = drv.PrintText(Array("Строка на пустой ленте"), outData, 0)
CheckFailure "PrintText without paper", r, outData, 3604, "Нет бумаги"
r = drv.GetFPStateInfo(inData, outData, 0)
CheckEq "state can still be read", r, True
r = drv.Disable(inData, outData, 0)

r = drv.SetSettings(OneSetting("PortNumber", gPort - 1), outData, 0)
r = drv.Enable(inData, outData, 0)
CheckFailure "Enable on a silent register", r, outData, 1007, "Устройство не отвечает"

' The same object connects to the working register afterwards.
r = drv.SetSettings(OneSetting("PortNumber", gPort), outData, 0)
r = drv.Enable(inData, outData, 0)
CheckEq "Enable after the faults", r, True
r = drv.Disable(inData, outData, 0)

Set drv = Nothing
Finish
