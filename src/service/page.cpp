// The technician's page: plain HTML and a little script over the service's own API.
#include "service/service.h"

namespace feliks::service {

const char* const kTechnicianPage = R"HTML(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<title>Феликс-РМК: служба печати</title>
<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; }
table { border-collapse: collapse; margin-bottom: 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.3em 0.6em; text-align: left; }
th { background: #eee; }
.bad { color: #b00; }
button { margin-right: 0.4em; }
#message { margin: 0.8em 0; min-height: 1.2em; }
</style>
</head>
<body>
<h1>Служба печати Феликс-РМК</h1>
<p>Токен доступа (если задан): <input id="token" type="password" size="30"></p>
<div id="message"></div>
<h2>Кассы</h2>
<table id="registers">
<thead><tr><th>Касса</th><th>Модель</th><th>Заводской номер</th><th>Связь</th><th>Смена</th>
<th>Бумага</th><th>Последний чек</th><th>Наличные</th><th>Обновлено</th><th>Отчеты</th></tr></thead>
<tbody></tbody>
</table>
<h2>Документы с неизвестным исходом</h2>
<table id="pending">
<thead><tr><th>Касса</th><th>Время</th><th>Документ</th><th>Ключ</th><th>Заводской номер</th>
<th>Что случилось</th><th>Решение</th></tr></thead>
<tbody></tbody>
</table>
<h2>Журнал за сегодня (последние 100)</h2>
<table id="journal">
<thead><tr><th>Время</th><th>Касса</th><th>Документ</th><th>Состояние</th><th>Ключ</th><th>Итог</th></tr></thead>
<tbody></tbody>
</table>
<script>
"use strict";
const kinds = {"receipt": "Чек", "text": "Текст", "open-shift": "Открытие смены",
  "x-report": "X-отчет", "z-report": "Z-отчет", "cash": "Внесение/выплата", "report": "Отчет за период"};
const states = {"done": "выполнено", "failed": "не выполнено", "pending": "не завершено"};

function headers() {
  const h = {"Content-Type": "application/json"};
  const t = document.getElementById("token").value;
  if (t) h["Authorization"] = "Bearer " + t;
  return h;
}
function cell(row, text, cls) {
  const td = document.createElement("td");
  td.textContent = text === undefined || text === null ? "" : String(text);
  if (cls) td.className = cls;
  row.appendChild(td);
  return td;
}
function say(text, bad) {
  const m = document.getElementById("message");
  m.textContent = text;
  m.className = bad ? "bad" : "";
}
function newKey() {
  return "page-" + Date.now() + "-" + Math.random().toString(16).slice(2);
}
async function report(id, kind) {
  if (kind === "z-report" &&
      !confirm("Снять Z-отчет на кассе " + id + "? Смена будет закрыта.")) return;
  say("Печать на кассе " + id + "...");
  try {
    const r = await fetch("/api/registers/" + encodeURIComponent(id) + "/reports/" +
                          (kind === "z-report" ? "z" : "x"),
                          {method: "POST", headers: headers(), body: JSON.stringify({key: newKey()})});
    const j = await r.json();
    if (r.ok) say((kind === "z-report" ? "Z-отчет" : "X-отчет") + " напечатан на кассе " + id);
    else say("Ошибка " + j.error.code + ": " + j.error.text + " (" + j.error.detail + ")", true);
  } catch (e) {
    say("Служба не отвечает: " + e, true);
  }
  refresh();
}
async function resolve(key, printed) {
  const question = printed
    ? "Документ " + key + " напечатан и есть в фискальной памяти той кассы, на которой начат?"
    : "Документ " + key + " не напечатан? Запрос с этим ключом можно будет повторить.";
  if (!confirm(question)) return;
  try {
    const r = await fetch("/api/requests/" + encodeURIComponent(key) + "/resolve",
                          {method: "POST", headers: headers(), body: JSON.stringify({printed: printed})});
    const j = await r.json();
    if (r.ok) say("Решение по документу " + key + " записано");
    else say("Ошибка " + j.error.code + ": " + j.error.text + " (" + j.error.detail + ")", true);
  } catch (e) {
    say("Служба не отвечает: " + e, true);
  }
  refresh();
}
async function refresh() {
  try {
    const r = await fetch("/api/registers", {headers: headers()});
    const j = await r.json();
    const body = document.querySelector("#registers tbody");
    body.textContent = "";
    for (const s of j.registers || []) {
      const row = document.createElement("tr");
      row.dataset.register = s.id;
      cell(row, s.id + (s.virtual ? " (виртуальная)" : ""));
      cell(row, s.model);
      cell(row, s.serial);
      cell(row, s.connected ? (s.busy ? "печатает" : "есть") : "нет", s.connected ? "" : "bad");
      cell(row, s.shiftOpen === undefined ? "" : (s.shiftOpen ? "открыта" : "закрыта"));
      cell(row, s.paper === undefined ? "" : (s.paper === "ok" ? "есть" : "нет"),
           s.paper === "out" ? "bad" : "");
      cell(row, s.lastReceipt);
      cell(row, s.cash);
      cell(row, s.updated);
      const td = cell(row, "");
      for (const [kind, caption] of [["x-report", "X-отчет"], ["z-report", "Z-отчет"]]) {
        const b = document.createElement("button");
        b.textContent = caption;
        b.className = kind;
        b.onclick = () => report(s.id, kind);
        td.appendChild(b);
      }
      body.appendChild(row);
    }
    const pb = document.querySelector("#pending tbody");
    pb.textContent = "";
    for (const s of j.registers || []) {
      for (const p of s.pending || []) {
        const row = document.createElement("tr");
        row.dataset.key = p.key;
        cell(row, s.id);
        cell(row, p.created);
        cell(row, kinds[p.kind] || p.kind);
        cell(row, p.key);
        cell(row, p.serial);
        cell(row, p.note, "bad");
        const td = cell(row, "");
        for (const [printed, caption] of [[true, "Напечатан"], [false, "Не напечатан"]]) {
          const b = document.createElement("button");
          b.textContent = caption;
          b.onclick = () => resolve(p.key, printed);
          td.appendChild(b);
        }
        pb.appendChild(row);
      }
    }
    const jr = await (await fetch("/api/journal", {headers: headers()})).json();
    const jb = document.querySelector("#journal tbody");
    jb.textContent = "";
    for (const e of jr.entries || []) {
      const row = document.createElement("tr");
      cell(row, e.created);
      cell(row, e.register);
      cell(row, (kinds[e.kind] || e.kind) + (e.fiscal ? "" : " (не фискальный)"));
      cell(row, states[e.state] || e.state, e.state === "done" ? "" : "bad");
      cell(row, e.key);
      const o = e.outcome || {};
      cell(row, o.result ? ("смена " + o.result.shift + ", чек " + o.result.receipt +
                            ", документ " + o.result.document)
                         : (o.error ? o.error.code + ": " + o.error.text : ""));
      jb.appendChild(row);
    }
    document.body.dataset.loaded = "yes";
  } catch (e) {
    say("Служба не отвечает: " + e, true);
  }
}
refresh();
setInterval(refresh, 3000);
</script>
</body>
</html>
)HTML";

}  // namespace feliks::service
