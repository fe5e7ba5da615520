// The technician's page: plain HTML and a little script over the service's own API. It reads
// the registers' status and the day's journal every few seconds; every text it shows is
// Russian, the register's own texts as the register gave them.
#include "service/service.h"

namespace feliks::service {

// The page's whole text is one raw string, so it must never contain the sequence )HTML" itself.
// Its script calls refresh on load and every 3000 ms. Refresh does nothing while the token form is
// shown, because api() clears the token and throws Unauthorized on any 401, and callers say
// nothing on that error. Journal paging keeps cursors[i] for page i: each load cuts the list to
// pageIndex + 1 and appends the answer's next, so "older" moves only when a next page is known.
// Reports post a fresh random key each time, so a repeated click is a new document.
const char* const kTechnicianPage = R"HTML(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<title>Феликс-РМК: служба печати</title>
<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.4em; }
table { border-collapse: collapse; margin-bottom: 0.8em; }
th, td { border: 1px solid #bbb; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.money { text-align: right; white-space: nowrap; }
.bad { color: #b00; }
.warn { color: #a60; font-weight: bold; }
.busy { color: #05a; }
tr.lost td { background: #fdeaea; }
small, .small { color: #666; font-size: 0.9em; }
button { margin: 0.1em 0.4em 0.1em 0; }
#message { margin: 0.8em 0; min-height: 1.2em; }
#token-form { border: 2px solid #b00; padding: 0.8em 1em; margin: 1em 0; max-width: 40em; }
#token-form[hidden] { display: none; }
#pages button[disabled] { color: #999; }
</style>
</head>
<body>
<h1>Служба печати Феликс-РМК</h1>
<div><small id="updated"></small></div>
<form id="token-form" hidden>
<p><b>Служба требует токен доступа.</b> <span id="token-why"></span></p>
<p>Токен задан в настройках службы (поле «token»). Он хранится только в этой вкладке до ее закрытия.</p>
<p><input id="token" type="password" size="34" autocomplete="off"> <button type="submit">Войти</button></p>
</form>
<div id="message"></div>
<main id="content" hidden>
<h2>Кассы</h2>
<table id="registers">
<thead><tr><th>Касса</th><th>Связь</th><th>Смена</th><th>Бумага</th><th>Последний чек</th>
<th>Наличные в кассе</th><th>Отчеты</th></tr></thead>
<tbody></tbody>
</table>
<h2>Документы с неизвестным исходом</h2>
<p id="no-pending"><small>Нет: исход каждого документа известен.</small></p>
<table id="pending">
<thead><tr><th>Касса</th><th>Время</th><th>Документ</th><th>Ключ</th><th>Заводской номер</th>
<th>Что случилось</th><th>Решение</th></tr></thead>
<tbody></tbody>
</table>
<h2>Журнал за сегодня</h2>
<div id="pages"><button id="newer" type="button">&larr; Новее</button>
<span id="page-of"></span>
<button id="older" type="button">Старше &rarr;</button></div>
<table id="journal">
<thead><tr><th>Время</th><th>Касса</th><th>Документ</th><th>Сумма</th><th>Состояние</th>
<th>Итог</th><th>Ключ</th></tr></thead>
<tbody></tbody>
</table>
</main>
<script>
"use strict";
const kinds = {"receipt": "Чек", "text": "Текст", "open-shift": "Открытие смены",
  "x-report": "X-отчет", "z-report": "Z-отчет", "cash": "Внесение/выплата", "report": "Отчет за период"};
const receiptTypes = {"sale": "Чек продажи", "return": "Чек возврата"};
const cashDirections = {"in": "Внесение", "out": "Выплата"};
const states = {"done": "выполнено", "failed": "не выполнено", "pending": "исход неизвестен"};
// A pending entry without a note is the document the register is printing now.
const printingNow = e => e.state === "pending" && !e.note;
const pageSize = 20;
const tokenKey = "feliks-token";

// The token lives in this tab's session storage only: never in the address, never on the disk.
let token = sessionStorage.getItem(tokenKey) || "";
let askingToken = false;
// Cursors of the journal's pages: the first page has none, each next one the "next" of the one
// before it.
let cursors = [null];
let pageIndex = 0;

class Unauthorized extends Error {}

function headers() {
  const h = {"Content-Type": "application/json"};
  if (token) h["Authorization"] = "Bearer " + token;
  return h;
}
async function api(path, init) {
  const r = await fetch(path, Object.assign({headers: headers()}, init || {}));
  if (r.status === 401) {
    askToken(token ? "Введенный токен не подошел." : "");
    throw new Unauthorized();
  }
  let j = {};
  try { j = await r.json(); } catch (e) { j = {}; }
  return {ok: r.ok, status: r.status, body: j};
}
function askToken(why) {
  token = "";
  sessionStorage.removeItem(tokenKey);
  askingToken = true;
  document.getElementById("token-why").textContent = why;
  document.getElementById("token-form").hidden = false;
  document.getElementById("content").hidden = true;
  document.getElementById("token").focus();
  document.body.dataset.token = "asked";
}
document.getElementById("token-form").onsubmit = (event) => {
  event.preventDefault();
  const input = document.getElementById("token");
  token = input.value.trim();
  input.value = "";
  if (!token) return;
  sessionStorage.setItem(tokenKey, token);
  askingToken = false;
  document.getElementById("token-form").hidden = true;
  document.body.dataset.token = "given";
  refresh();
};

function cell(row, text, cls) {
  const td = document.createElement("td");
  td.textContent = text === undefined || text === null ? "" : String(text);
  if (cls) td.className = cls;
  row.appendChild(td);
  return td;
}
function line(td, text, cls) {
  const div = document.createElement("div");
  div.textContent = text;
  if (cls) div.className = cls;
  td.appendChild(div);
  return div;
}
function say(text, bad) {
  const m = document.getElementById("message");
  m.textContent = text;
  m.className = bad ? "bad" : "";
}
function newKey() {
  return "page-" + Date.now() + "-" + Math.random().toString(16).slice(2);
}
// "1234.5" or 1234.5 as "1 234,50 ₽"; empty for nothing.
function money(value) {
  if (value === undefined || value === null || value === "") return "";
  const n = Number(value);
  if (!Number.isFinite(n)) return String(value);
  const [whole, part] = Math.abs(n).toFixed(2).split(".");
  return (n < 0 ? "−" : "") + whole.replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0") + "," + part + "\u00a0₽";
}
// "2026-12-14T09:05:00" or "2026-12-14 09:05:00" as "09:05", with the date when not today.
function clock(stamp) {
  if (!stamp) return "";
  const s = String(stamp).replace("T", " ");
  const today = new Date();
  const day = today.getFullYear() + "-" + String(today.getMonth() + 1).padStart(2, "0") + "-" +
              String(today.getDate()).padStart(2, "0");
  const time = s.slice(11, 16);
  return s.slice(0, 10) === day ? time : s.slice(8, 10) + "." + s.slice(5, 7) + " " + time;
}
function duration(minutes) {
  const h = Math.floor(minutes / 60), m = minutes % 60;
  return (h ? h + " ч " : "") + m + " мин";
}

// What the shift cell says: [text, class] lines. The register refuses sales once its shift is
// over 24 hours old; the last hour before that is a warning.
function shiftLines(s) {
  if (s.shiftOpen === undefined) return [];
  if (!s.shiftOpen) {
    return [["закрыта", ""], ["закрытых смен: " + (s.shiftNumber || 0), "small"]];
  }
  const out = [["№ " + s.currentShift + " открыта", ""]];
  if (s.shiftAgeMinutes === undefined) {
    out.push(["время открытия неизвестно (открыта не через службу)", "small"]);
    return out;
  }
  const since = (s.shiftOpenedExact ? "с " : "не позднее ") + clock(s.shiftOpened);
  out.push([since + ", идет " + duration(s.shiftAgeMinutes), "small"]);
  if (s.shiftAgeMinutes >= 24 * 60) {
    out.push(["смена длится больше 24 часов: касса не примет чек, снимите Z-отчет", "bad"]);
  } else if (s.shiftAgeMinutes >= 23 * 60) {
    out.push(["до 24 часов смены осталось " + duration(24 * 60 - s.shiftAgeMinutes) +
              ": снимите Z-отчет", "warn"]);
  }
  return out;
}
// The reports a register can print now, or why it can print none.
function reportsOffered(s) {
  if (!s.connected) return {buttons: [], why: "нет связи"};
  if (s.unsettled) return {buttons: [], why: "сначала решите документ с неизвестным исходом"};
  if (s.paper === "out") return {buttons: [], why: "вставьте бумагу"};
  if (s.receiptOpen) return {buttons: [], why: "на кассе открыт чек"};
  const buttons = [["x-report", "X-отчет"]];
  if (s.shiftOpen) buttons.push(["z-report", "Z-отчет"]);
  return {buttons: buttons, why: s.shiftOpen ? "" : "смена закрыта: Z-отчет не нужен"};
}

// A failed answer in Russian: what it means for the document, and the register's own text.
function failure(status, error) {
  const e = error || {};
  const said = e.text ? " (" + e.text + (e.code ? ", код " + e.code : "") + ")" : "";
  if (status === 400) return "Запрос неверен" + said;
  if (status === 409) return "Ключ занят другим запросом, или исход прежнего документа кассы неизвестен: решите его в списке ниже" + said;
  if (status === 422) return "Касса отказала" + said;
  if (status === 502 && e.sent === false) return "Нет связи с кассой, ничего не отправлено; можно повторить" + said;
  if (status === 502) return "Ответ кассы потерян: исход будет прочитан с кассы, документ в списке неизвестных" + said;
  if (status === 503) return "Касса занята или служба не может записать журнал; повторите позже" + said;
  return "Ошибка " + status + said;
}

async function report(id, kind) {
  const caption = kind === "z-report" ? "Z-отчет" : "X-отчет";
  if (kind === "z-report" &&
      !confirm("Снять Z-отчет на кассе " + id + "? Смена будет закрыта.")) return;
  say("Печать: " + caption + " на кассе " + id + "...");
  // The register's row says it is printing while the report lasts.
  setTimeout(refresh, 500);
  try {
    const r = await api("/api/registers/" + encodeURIComponent(id) + "/reports/" +
                        (kind === "z-report" ? "z" : "x"),
                        {method: "POST", body: JSON.stringify({key: newKey()})});
    if (r.ok) say(caption + " напечатан на кассе " + id);
    else say(caption + " на кассе " + id + ": " + failure(r.status, r.body.error), true);
  } catch (e) {
    if (!(e instanceof Unauthorized)) say("Служба не отвечает", true);
  }
  refresh();
}
async function resolve(key, printed) {
  const question = printed
    ? "Документ " + key + " напечатан и есть в фискальной памяти той кассы, на которой начат?"
    : "Документ " + key + " не напечатан? Запрос с этим ключом можно будет повторить.";
  if (!confirm(question)) return;
  try {
    const r = await api("/api/requests/" + encodeURIComponent(key) + "/resolve",
                        {method: "POST", body: JSON.stringify({printed: printed})});
    if (r.ok) say("Решение по документу " + key + " записано");
    else say("Документ " + key + ": " + failure(r.status, r.body.error), true);
  } catch (e) {
    if (!(e instanceof Unauthorized)) say("Служба не отвечает", true);
  }
  refresh();
}

function registerRow(s) {
  const row = document.createElement("tr");
  row.dataset.register = s.id;
  if (!s.connected) row.className = "lost";
  const name = cell(row, "");
  line(name, s.id + (s.virtual ? " (виртуальная, не фискальная)" : ""));
  if (s.model || s.serial) line(name, (s.model || "") + " № " + (s.serial || "?"), "small");

  const link = cell(row, "");
  if (s.connected) {
    line(link, s.busy ? "печатает" + (s.queued ? ", ждут еще " + s.queued : "") : "есть",
         s.busy ? "busy" : "");
  } else if (s.state === "starting") {
    line(link, "подключение...");
  } else {
    line(link, "нет связи" + (s.lostSince ? " с " + clock(s.lostSince) : ""), "bad");
    if (s.error && s.error.text) line(link, s.error.text + " (код " + s.error.code + ")", "bad");
  }
  if (s.updated) line(link, "проверено в " + clock(s.updated), "small");

  const shift = cell(row, "");
  for (const [text, cls] of shiftLines(s)) line(shift, text, cls);

  const paper = cell(row, "");
  if (s.paper === "out") line(paper, "нет бумаги", "bad");
  else if (s.paper === "ok") line(paper, "есть");
  if (s.coverOpen) line(paper, "крышка открыта", "bad");

  const last = cell(row, "");
  if (s.lastReceipt) {
    line(last, "№ " + s.lastReceipt + (s.lastReceiptAmount !== undefined
                                        ? " на " + money(s.lastReceiptAmount) : ""));
    if (s.lastReceiptTime) line(last, clock(s.lastReceiptTime), "small");
  } else if (s.connected) {
    line(last, "чеков не было");
  }
  cell(row, money(s.cash), "money");

  const td = cell(row, "");
  const offered = reportsOffered(s);
  for (const [kind, caption] of offered.buttons) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = caption;
    b.className = kind;
    b.onclick = () => report(s.id, kind);
    td.appendChild(b);
  }
  if (offered.why) line(td, offered.why, "small");
  return row;
}
function pendingRow(s, p) {
  const row = document.createElement("tr");
  row.dataset.key = p.key;
  cell(row, s.id);
  cell(row, clock(p.created));
  cell(row, kinds[p.kind] || p.kind);
  cell(row, p.key);
  cell(row, p.serial);
  cell(row, p.note, "bad");
  const td = cell(row, "");
  for (const [printed, caption] of [[true, "Напечатан"], [false, "Не напечатан"]]) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = caption;
    b.onclick = () => resolve(p.key, printed);
    td.appendChild(b);
  }
  return row;
}
function documentName(e) {
  if (e.kind === "receipt" && receiptTypes[e.type]) return receiptTypes[e.type];
  if (e.kind === "cash" && cashDirections[e.direction]) return cashDirections[e.direction];
  return kinds[e.kind] || e.kind;
}
// What came of a journal entry: the numbers the register gave it, or why it failed.
function outcomeText(e) {
  const o = e.outcome || {};
  if (e.state === "pending") return e.note || "";
  if (o.error) return failure(e.httpStatus, o.error);
  if (o.resolved) return "решено техником: напечатан";
  const r = o.result || {};
  const parts = [];
  if (r.shift !== undefined) parts.push("смена " + r.shift);
  if (e.kind === "receipt" && r.receipt !== undefined) parts.push("чек № " + r.receipt);
  return parts.length ? parts.join(", ") : "напечатано";
}
function journalRow(e) {
  const row = document.createElement("tr");
  row.dataset.key = e.key;
  cell(row, clock(e.created));
  cell(row, e.register);
  cell(row, documentName(e) + (e.fiscal ? "" : " (не фискальный)"));
  cell(row, money(e.amount), "money");
  const shown = printingNow(e) ? ["печатается", "busy"]
                               : [states[e.state] || e.state, e.state === "done" ? "" : "bad"];
  cell(row, shown[0], shown[1]);
  cell(row, outcomeText(e), shown[1]);
  cell(row, e.key);
  return row;
}

async function refresh() {
  if (askingToken) return;
  try {
    const r = await api("/api/registers");
    const registers = r.body.registers || [];
    const body = document.querySelector("#registers tbody");
    body.replaceChildren(...registers.map(registerRow));
    const pb = document.querySelector("#pending tbody");
    const pending = [];
    for (const s of registers) for (const p of s.pending || []) pending.push(pendingRow(s, p));
    pb.replaceChildren(...pending);
    document.getElementById("pending").hidden = pending.length === 0;
    document.getElementById("no-pending").hidden = pending.length !== 0;
    await showJournal();
    document.getElementById("updated").textContent =
        "Обновлено в " + new Date().toLocaleTimeString("ru-RU");
    document.getElementById("content").hidden = false;
    document.body.dataset.loaded = "yes";
  } catch (e) {
    if (!(e instanceof Unauthorized)) say("Служба не отвечает", true);
  }
}
async function showJournal() {
  const cursor = cursors[pageIndex];
  const r = await api("/api/journal?limit=" + pageSize + (cursor ? "&cursor=" + cursor : ""));
  const entries = r.body.entries || [];
  document.querySelector("#journal tbody").replaceChildren(...entries.map(journalRow));
  cursors.length = pageIndex + 1;
  if (r.body.next) cursors.push(r.body.next);
  const total = r.body.total || 0;
  const pages = Math.max(1, Math.ceil(total / pageSize));
  document.getElementById("page-of").textContent =
      "страница " + (pageIndex + 1) + " из " + pages + ", документов за день: " + total;
  document.getElementById("newer").disabled = pageIndex === 0;
  document.getElementById("older").disabled = !r.body.next;
}
document.getElementById("newer").onclick = () => {
  if (pageIndex > 0) --pageIndex;
  refresh();
};
document.getElementById("older").onclick = () => {
  if (cursors.length > pageIndex + 1) ++pageIndex;
  refresh();
};

refresh();
setInterval(refresh, 3000);
</script>
</body>
</html>
)HTML";

}  // namespace feliks::service
