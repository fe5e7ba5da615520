// A day at the till with the Феликс-РМК driver, in JScript (Windows Script Host).
//
// Run it with the 32-bit script host (the driver is a 32-bit DLL):
//   C:\Windows\SysWOW64\cscript.exe //nologo receipt.js [COM port number]
// The register is on COM1 unless a port number is given. This file is UTF-8 here; the script
// host reads ANSI or UTF-16, so save it as ANSI (Cyrillic, 1251) or Unicode before running.
//
// JScript passes no argument by reference and makes no two-dimensional arrays, and the driver
// answers in OutData, a by-reference argument, and takes its tables as [column, row] arrays.
// So the calls go through three lines of VBScript run by the script control (32-bit Windows
// has it: msscript.ocx); everything else is plain JScript. Wine lacks what this needs, so this
// sample runs on Windows only (receipt.vbs runs under Wine too).
var vb = new ActiveXObject("MSScriptControl.ScriptControl");
vb.Language = "VBScript";
vb.AddCode(
    "Function CallDriver(drv, method, inData)\n" +
    "  Dim outData, ok: ok = Eval(\"drv.\" & method & \"(inData, outData, 0)\")\n" +
    "  CallDriver = Array(ok, outData)\n" +
    "End Function\n" +
    "Function Table(cells, columns)\n" +
    "  Dim t(), r, c: ReDim t(columns - 1, (UBound(cells) + 1) \\ columns - 1)\n" +
    "  For r = 0 To UBound(t, 2): For c = 0 To columns - 1: t(c, r) = cells(r * columns + c): Next: Next\n" +
    "  Table = t\n" +
    "End Function\n");

// A JScript array as an automation array (the dictionary's Items are one).
function vbArray(list) {
  var d = new ActiveXObject("Scripting.Dictionary");
  for (var i = 0; i < list.length; i++) d.Add(i, list[i]);
  return d.Items();
}
// A table from its rows, indexed [column, row] as the driver reads it.
function table(rows) {
  var cells = [];
  for (var r = 0; r < rows.length; r++) cells = cells.concat(rows[r]);
  return vb.Run("Table", vbArray(cells), rows[0].length);
}

var drv = new ActiveXObject("VornEq.FeliksRMK");

// Calls a method; answers OutData as a JScript array, or throws {code, text} on failure.
function call(method, inData) {
  var answer = new VBArray(vb.Run("CallDriver", drv, method, inData)).toArray();
  var out = answer[1] === undefined || answer[1] === null ? [] : answer[1];
  if (typeof out === "unknown") out = new VBArray(out).toArray();
  if (!answer[0]) throw {method: method, code: out[0], text: out[1]};
  return out;
}

var port = WScript.Arguments.length > 0 ? parseInt(WScript.Arguments.Item(0), 10) : 1;
try {
  // Settings: read the table, change the values, give it back (column 0 ID, column 1 value).
  var settings = call("GetSettings", null)[0];
  var ids = new VBArray(settings).toArray();  // cells in storage order: column fastest
  var columns = new VBArray(settings).ubound(1) + 1, rows = [];
  for (var i = 0; i < ids.length; i += columns) {
    var row = ids.slice(i, i + columns);
    if (row[0] === "PortNumber") row[1] = port;
    if (row[0] === "BaudRate") row[1] = 115200;
    rows.push(row);
  }
  call("SetSettings", vbArray([table(rows)]));

  call("Enable", null);

  // The state by name.
  var names = ["DrawerState", "KeyState", "RecState", "JrnState", "SlpEmpty", "DayState",
               "FMState", "EKLZState", "CoverOpen", "FPState", "SerialNumber"];
  var flags = call("GetFPStateInfo", null), state = {};
  for (var k = 0; k < names.length; k++) state[names[k]] = flags[k];
  WScript.Echo("Register " + state.SerialNumber + ", shift open: " + (state.DayState === 0));
  if (state.DayState !== 0) call("OpenDay", vbArray(["1", "Иванова А. П."]));

  // Two items and two payments.
  var items = table([
    ["Хлеб Бородинский", "", "", 1, 52.9, 2, "", 0, 0, 105.8],
    ["Молоко 3,2%", "", "", 1, 89.9, 1, "", 0, 0, 89.9]]);
  var payments = table([[4, 100, "", "Платежной картой"], [1, 100, "", "Наличными"]]);
  var common = vbArray([0, true, 0, 195.7, 195.7]);  // a fiscal sale of 195.70
  var doc = call("PrintReceipt", vbArray([items, payments, common]));
  WScript.Echo("Receipt " + doc[1] + " of shift " + doc[0] + ", document " + doc[2]);

  call("PrintXReport", null);

  // A failure handled by its code and text: more cash out than the drawer holds.
  try {
    call("Encash", vbArray([0, 1000000]));
  } catch (e) {
    WScript.Echo("Encash refused as expected: " + e.code + " " + e.text);
  }
  call("Disable", null);
  WScript.Echo("Done.");
} catch (e) {
  if (e.method === undefined) {  // not the driver's answer: the script host's own error
    WScript.Echo("Error " + (e.number >>> 0).toString(16) + ": " + e.message);
  } else {
    WScript.Echo(e.method + " failed: " + e.code + " " + e.text);
    if (e.code === 70) WScript.Echo("  (call Enable first, on the same object)");
  }
  WScript.Quit(1);
}
