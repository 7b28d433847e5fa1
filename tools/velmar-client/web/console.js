// The console page: a client of the console's API. It keeps the token of the address it was
// opened with, follows the stream of documents, sessions and state, and acts through the API.
"use strict";

const token = new URLSearchParams(window.location.search).get("token") || "";

// Everything the page knows.
const view = {
  documents: [],      // every document seen, oldest first
  sessions: [],       // as the last "sessions" event gave them
  state: null,        // as the last "state" event gave it
  selected: 0,        // the selected session, 0 for none
  chosenByHand: false, // a person picked the session; no more automatic choice
  shown: 0,           // the sequence number of the document shown below the traffic
  events: [],         // the events the client sends, with their fields
  answers: new Map(), // request sequence number -> the entry that answered it
  summary: new Map(), // session -> {errors, last}: error answers, the latest document's time
  held: 0,            // documents that came while the view was paused
};
// A request still unanswered after this long is shown as waiting too long.
const kSlowAnswerMs = 10000;
const kMaxDocuments = 20000;

const $ = (id) => document.getElementById(id);

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (name === "class") node.className = value;
    else if (name.startsWith("data-")) node.setAttribute(name, value);
    else node[name] = value;
  }
  for (const child of children) {
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

// ---- The API ---------------------------------------------------------------------------

class ApiError extends Error {}

// Calls the API; body is JSON text (built by the caller, so that 64-bit numbers stay exact).
async function api(method, path, body) {
  const init = { method, headers: { Authorization: "Bearer " + token } };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = body;
  }
  const response = await fetch(path, init);
  const text = await response.text();
  let value = null;
  try { value = text ? JSON.parse(text) : null; } catch (e) { value = null; }
  if (!response.ok) {
    throw new ApiError(value && value.error ? value.error : "HTTP " + response.status + ": " + text);
  }
  return value;
}

function report(target, promise, success) {
  target.textContent = "…";
  target.className = "result";
  promise.then((value) => {
    target.textContent = success(value);
    target.className = "result ok";
  }, (error) => {
    target.textContent = error.message;
    target.className = "result error";
  });
}

// ---- Sessions -------------------------------------------------------------------------------

function stateLabel(session) {
  switch (session.state) {
    case "handshaking": return "waiting for the response";
    case "established": return "encrypted";
    case "refused": return "refused";
    case "ended": return session.authenticated ? "ended (was encrypted)" : "ended";
    default: return session.state || "?";
  }
}

function localTime(text) {
  const date = new Date(text);
  return isNaN(date) ? text : date.toLocaleTimeString([], { hour12: false }) + "." +
    String(date.getMilliseconds()).padStart(3, "0");
}

function summaryOf(id) {
  if (!view.summary.has(id)) view.summary.set(id, { errors: 0, last: "" });
  return view.summary.get(id);
}

// Hours, minutes and seconds of a time.
function clockTime(text) {
  const date = new Date(text);
  return isNaN(date) ? text : date.toLocaleTimeString([], { hour12: false });
}

function renderSessions() {
  const body = $("sessions").tBodies[0];
  body.replaceChildren();
  for (const session of view.sessions) {
    const row = el("tr", { "data-session": String(session.id) },
      el("td", {}, session.id),
      el("td", { class: "state-" + session.state, title: session.refusal || "" }, stateLabel(session)),
      el("td", { title: localTime(session.connectedAt) }, clockTime(session.connectedAt)),
      el("td", { class: "content-id" }, session.contentId || "—"),
      el("td", {}, session.sdkVersion || "—"),
      el("td", { title: "received / sent" }, session.received + " / " + session.sent),
      el("td", { class: summaryOf(session.id).errors ? "errors" : "" }, summaryOf(session.id).errors),
      el("td", { title: localTime(summaryOf(session.id).last) },
        summaryOf(session.id).last ? clockTime(summaryOf(session.id).last) : "—"));
    if (session.id === view.selected) row.classList.add("selected");
    row.addEventListener("click", () => select(session.id, true));
    body.append(row);
  }
  $("no-sessions").hidden = view.sessions.length > 0;
  const current = view.sessions.find((s) => s.id === view.selected);
  $("close-session").disabled = !current || current.state === "ended";
  const link = $("download-recording");
  if (current) {
    link.classList.remove("disabled");
    link.href = "/api/sessions/" + current.id + "/recording?token=" + encodeURIComponent(token);
  } else {
    link.classList.add("disabled");
    link.removeAttribute("href");
  }
}

function select(id, byHand) {
  if (byHand) view.chosenByHand = true;
  if (view.selected === id) return;
  view.selected = id;
  renderSessions();
  renderTraffic();
}

// Until a person picks one, the newest session that passed its handshake is shown.
function chooseSession() {
  if (view.chosenByHand && view.sessions.some((s) => s.id === view.selected)) return;
  const live = view.sessions.filter((s) => s.state === "established");
  const pick = live.length ? live[live.length - 1] : view.sessions[view.sessions.length - 1];
  if (pick) select(pick.id, false);
}

// ---- Traffic --------------------------------------------------------------------------------

function matches(entry) {
  if (entry.session !== view.selected) return false;
  const direction = $("direction-filter").value;
  if (direction && entry.direction !== direction) return false;
  const filter = $("filter").value.trim().toLowerCase();
  if (!filter) return true;
  const text = entry.xml !== undefined ? entry.xml : entry.xmlBytes;
  return [entry.element, entry.id, entry.peer, entry.kind, text]
    .some((part) => String(part || "").toLowerCase().includes(filter));
}

// The latency cell of a row, and its marks: an error answer, a request without an answer.
function latencyOf(entry) {
  const answer = entry.kind === "Request" && entry.id !== "" ? view.answers.get(entry.seq) : entry;
  if (answer && answer.latencyMs !== undefined) {
    return { text: answer.latencyMs + " ms", mark: answer.error ? "error-answer" : "" };
  }
  if (entry.kind !== "Request" || entry.direction !== "received") return { text: "", mark: "" };
  const session = view.sessions.find((s) => s.id === entry.session);
  if (session && session.state === "ended") return { text: "no answer", mark: "unanswered" };
  const waited = Date.now() - entry.timeMs;
  return waited > kSlowAnswerMs ? { text: "no answer yet", mark: "unanswered" }
    : { text: "…", mark: "" };
}

function trafficRow(entry) {
  const received = entry.direction === "received";
  const latency = latencyOf(entry);
  const row = el("tr", { "data-seq": String(entry.seq) },
    el("td", { title: "+" + entry.offsetMs + " ms" }, localTime(entry.time)),
    el("td", { class: "dir-" + entry.direction, title: received ? "the game sent it" : "the client sent it" },
      received ? "game" : "client"),
    el("td", { class: "element", title: entry.kind }, entry.element || "(not LSX)"),
    el("td", {}, entry.id),
    el("td", {}, entry.peer),
    el("td", { class: "latency" }, latency.text));
  if (latency.mark) row.classList.add(latency.mark);
  if (entry.seq === view.shown) row.classList.add("selected");
  row.addEventListener("click", () => show(entry));
  return row;
}

function renderTraffic() {
  view.held = 0;
  $("paused-count").textContent = "";
  const body = $("traffic").tBodies[0];
  body.replaceChildren(...view.documents.filter(matches).map(trafficRow));
  $("traffic-title").textContent = view.selected ? "of session " + view.selected : "";
  scrollToEnd();
}

function scrollToEnd() {
  if (!$("follow").checked) return;
  const box = $("traffic-scroll");
  box.scrollTop = box.scrollHeight;
}

function show(entry) {
  view.shown = entry.seq;
  for (const row of $("traffic").tBodies[0].rows) {
    row.classList.toggle("selected", row.dataset.seq === String(entry.seq));
  }
  const box = $("document");
  box.classList.remove("muted");
  const text = entry.xml !== undefined ? entry.xml : entry.xmlBytes;
  const header = (entry.direction === "received" ? "from the game" : "from the client") +
    ", session " + entry.session + ", +" + entry.offsetMs + " ms, #" + entry.seq + "\n\n";
  box.textContent = header + prettyXml(text);
}

// The document indented one element a line; the text itself when it is no well-formed XML.
function prettyXml(text) {
  const parsed = new DOMParser().parseFromString(text, "application/xml");
  if (parsed.getElementsByTagName("parsererror").length) return text;
  const escape = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  const lines = [];
  const walk = (node, depth) => {
    const pad = "  ".repeat(depth);
    const attributes = Array.from(node.attributes)
      .map((a) => " " + a.name + "=\"" + escape(a.value).replace(/"/g, "&quot;") + "\"").join("");
    const elements = Array.from(node.childNodes).filter((c) => c.nodeType === Node.ELEMENT_NODE);
    const value = Array.from(node.childNodes).filter((c) => c.nodeType === Node.TEXT_NODE ||
      c.nodeType === Node.CDATA_SECTION_NODE).map((c) => c.nodeValue).join("").trim();
    if (!elements.length && !value) {
      lines.push(pad + "<" + node.nodeName + attributes + "/>");
    } else if (!elements.length) {
      lines.push(pad + "<" + node.nodeName + attributes + ">" + escape(value) + "</" + node.nodeName + ">");
    } else {
      lines.push(pad + "<" + node.nodeName + attributes + ">");
      if (value) lines.push(pad + "  " + escape(value));
      for (const child of elements) walk(child, depth + 1);
      lines.push(pad + "</" + node.nodeName + ">");
    }
  };
  walk(parsed.documentElement, 0);
  return lines.join("\n");
}

function addDocument(entry) {
  view.documents.push(entry);
  if (view.documents.length > kMaxDocuments) view.documents.splice(0, view.documents.length - kMaxDocuments);
  const summary = summaryOf(entry.session);
  summary.last = entry.time;
  if (entry.error) summary.errors += 1;
  if (entry.answers) view.answers.set(entry.answers, entry);
  if (!matches(entry)) return;
  if ($("pause").checked) {
    view.held += 1;
    $("paused-count").textContent = view.held + " new";
    return;
  }
  $("traffic").tBodies[0].append(trafficRow(entry));
  // The request's row shows its answer's latency and marks too.
  const request = entry.answers &&
    $("traffic").tBodies[0].querySelector('tr[data-seq="' + entry.answers + '"]');
  if (request) request.replaceWith(trafficRow(view.documents.find((d) => d.seq === entry.answers)));
  scrollToEnd();
}

// ---- State and fault rules ----------------------------------------------------------------

function renderRecord(target, record) {
  target.replaceChildren();
  for (const [name, value] of Object.entries(record || {})) {
    target.append(el("dt", {}, name), el("dd", { title: String(value) }, String(value)));
  }
}

function renderState(previous) {
  const state = view.state;
  $("lsx-port").textContent = "LSX on 127.0.0.1:" + state.lsxPort + " · client " +
    state.client.version + " (" + state.client.build + ")";
  renderRecord($("profile"), state.profile);
  renderRecord($("settings"), state.settings);

  const before = new Map();
  for (const set of (previous && previous.achievementSets) || []) {
    for (const a of set.Achievement || []) before.set(set.Name + "/" + a.Id, a);
  }
  const body = $("achievements").tBodies[0];
  body.replaceChildren();
  for (const set of state.achievementSets) {
    for (const a of set.Achievement || []) {
      const row = el("tr", { "data-achievement": String(a.Id) },
        el("td", {}, a.Id),
        el("td", { title: set.Name + ": " + (a.Description || "") }, a.Name),
        el("td", { class: "count" }, a.Count), el("td", {}, a.Progress + " / " + a.Total),
        el("td", { title: "UTC" }, a.GrantDate ? a.GrantDate.replace("T", " ") : "—"));
      const old = before.get(set.Name + "/" + a.Id);
      if (previous && (!old || old.Count !== a.Count || old.GrantDate !== a.GrantDate)) {
        row.classList.add("changed");
      }
      body.append(row);
    }
  }

  const expectations = state.expectations;
  $("expectations-panel").hidden = !expectations;
  if (expectations) {
    const met = expectations.expectations.filter((e) => e.met).length;
    $("expectations-summary").textContent =
      met + " of " + expectations.expectations.length + " met";
    $("expectations").replaceChildren(...expectations.expectations.map((e) =>
      el("li", { class: e.met ? "met" : "unmet", title: e.condition },
        el("span", { class: "verdict" }, e.met ? "met" : "not met"), " ",
        el("strong", {}, e.name), el("div", { class: "muted" }, e.verdict))));
  }

  const list = $("faults");
  list.replaceChildren();
  for (const fault of state.faults) {
    const remove = el("button", { type: "button", title: "remove this rule" }, "remove");
    remove.addEventListener("click", () =>
      report($("fault-result"), api("DELETE", "/api/faults/" + fault.number),
        () => "rule " + fault.number + " removed"));
    list.append(el("li", { "data-fault": String(fault.number) },
      el("span", { class: "muted" }, "#" + fault.number), el("code", {}, JSON.stringify(fault.rule)), remove));
  }
  $("no-faults").hidden = state.faults.length > 0;
}

// ---- Sending events -----------------------------------------------------------------------

// JSON text of an event request. fieldsText is JSON text already.
function eventBody(element, fieldsText) {
  return "{\"element\": " + JSON.stringify(element) + ", \"fields\": " + fieldsText + "}";
}

function sendEvent(element, fieldsText) {
  const all = $("target").value === "all";
  if (!all && !view.selected) {
    $("action-result").textContent = "select a session first";
    $("action-result").className = "result error";
    return;
  }
  const path = all ? "/api/events" : "/api/sessions/" + view.selected + "/events";
  report($("action-result"), api("POST", path, eventBody(element, fieldsText)),
    (value) => element + " sent to session " + value.sent.join(", "));
}

function fieldInput(field) {
  const id = "field-" + field.name;
  let input;
  switch (field.type) {
    case "enum":
      input = el("select", { id }, el("option", { value: "" }, "(default)"),
        ...field.values.map((v) => el("option", { value: v }, v)));
      break;
    case "bool":
      input = el("select", { id }, el("option", { value: "" }, "(default)"),
        el("option", { value: "true" }, "true"), el("option", { value: "false" }, "false"));
      break;
    case "list": case "textList": case "record":
      input = el("textarea", { id, rows: 2, spellcheck: false,
        placeholder: field.type === "record" ? "{ JSON object }" : "[ JSON array ]" });
      break;
    default:
      input = el("input", { id, type: "text", placeholder: field.type === "datetime" ? "2014-03-05T10:20:30" : field.type });
  }
  input.dataset.type = field.type;
  input.dataset.name = field.name;
  return [el("label", { htmlFor: id }, field.name), input];
}

function buildEventForm() {
  const element = $("event-element").value;
  const event = view.events.find((e) => e.element === element);
  const box = $("event-fields");
  box.replaceChildren();
  if (!event) return;
  if (!event.fields.length) box.append(el("span", { class: "muted" }, "this event has no fields"));
  for (const field of event.fields) box.append(...fieldInput(field));
}

// The fields of the form as JSON text; numbers are copied as typed, so that 64-bit ids stay
// exact. Throws for a value that is not what its field takes.
function formFields() {
  const parts = [];
  for (const input of $("event-fields").querySelectorAll("[data-name]")) {
    const raw = input.value.trim();
    if (!raw) continue;
    let value;
    switch (input.dataset.type) {
      case "int32": case "uint64":
        if (!/^-?\d+$/.test(raw)) throw new Error(input.dataset.name + ": expected a whole number");
        value = raw;
        break;
      case "float":
        if (isNaN(Number(raw))) throw new Error(input.dataset.name + ": expected a number");
        value = raw;
        break;
      case "bool":
        value = raw;
        break;
      case "list": case "textList": case "record":
        try { JSON.parse(raw); } catch (e) { throw new Error(input.dataset.name + ": not valid JSON"); }
        value = raw;
        break;
      default:
        value = JSON.stringify(raw);
    }
    parts.push(JSON.stringify(input.dataset.name) + ": " + value);
  }
  return "{" + parts.join(", ") + "}";
}

// ---- The stream -----------------------------------------------------------------------------

function connect() {
  const since = view.documents.length ? view.documents[view.documents.length - 1].seq : 0;
  const stream = new EventSource("/api/stream?since=" + since + "&token=" + encodeURIComponent(token));
  stream.addEventListener("open", () => {
    $("status").textContent = "live";
    $("status").className = "status online";
  });
  stream.addEventListener("error", () => {
    $("status").textContent = "disconnected, retrying…";
    $("status").className = "status offline";
  });
  stream.addEventListener("document", (message) => addDocument(JSON.parse(message.data)));
  stream.addEventListener("sessions", (message) => {
    view.sessions = JSON.parse(message.data);
    renderSessions();
    chooseSession();
    if (!$("pause").checked) renderTraffic();
  });
  stream.addEventListener("state", (message) => {
    const previous = view.state;
    view.state = JSON.parse(message.data);
    renderState(previous);
  });
}

// ---- Wiring ---------------------------------------------------------------------------------

function wire() {
  $("filter").addEventListener("input", renderTraffic);
  $("direction-filter").addEventListener("change", renderTraffic);
  $("follow").addEventListener("change", scrollToEnd);
  $("pause").addEventListener("change", () => { if (!$("pause").checked) renderTraffic(); });
  // Requests waiting too long get their mark without a new document.
  setInterval(() => { if (!$("pause").checked) renderTraffic(); }, kSlowAnswerMs / 2);

  for (const button of document.querySelectorAll(".quick button")) {
    button.addEventListener("click", () => sendEvent(button.dataset.element, button.dataset.fields));
  }
  $("event-element").addEventListener("change", buildEventForm);
  $("event-form").addEventListener("submit", (e) => {
    e.preventDefault();
    let fields;
    try {
      fields = formFields();
    } catch (error) {
      $("action-result").textContent = error.message;
      $("action-result").className = "result error";
      return;
    }
    sendEvent($("event-element").value, fields);
  });

  $("close-session").addEventListener("click", () => {
    const id = view.selected;
    report($("action-result"), api("POST", "/api/sessions/" + id + "/close"), () => "session " + id + " closed");
  });

  $("fault-preset").addEventListener("change", () => {
    if ($("fault-preset").value) $("fault-rule").value = $("fault-preset").value;
  });
  $("add-fault").addEventListener("click", () =>
    report($("fault-result"), api("POST", "/api/faults", $("fault-rule").value),
      (value) => "rule " + value.number + " added"));
  $("clear-faults").addEventListener("click", () =>
    report($("fault-result"), api("DELETE", "/api/faults"), () => "every rule removed"));

  $("upload-scenario").addEventListener("click", () => {
    const file = $("scenario-file").files[0];
    if (!file) {
      $("scenario-result").textContent = "choose a scenario file first";
      $("scenario-result").className = "result error";
      return;
    }
    report($("scenario-result"), file.text().then((text) =>
      api("PUT", "/api/scenario?name=" + encodeURIComponent(file.name), text)),
      (value) => value.loaded + " loaded");
  });
  $("load-scenario").addEventListener("click", () =>
    report($("scenario-result"),
      api("POST", "/api/scenario/load", JSON.stringify({ path: $("scenario-path").value })),
      (value) => value.loaded + " loaded"));
}

async function start() {
  wire();
  if (!token) {
    $("token-missing").hidden = false;
    $("status").textContent = "no token";
    return;
  }
  try {
    view.events = await api("GET", "/api/events");
    const select = $("event-element");
    select.replaceChildren(...view.events.map((e) => el("option", { value: e.element }, e.element)));
    buildEventForm();
  } catch (error) {
    $("action-result").textContent = error.message;
    $("action-result").className = "result error";
  }
  connect();
}

document.addEventListener("DOMContentLoaded", start);
