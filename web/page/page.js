// The page of lort serve: the watched sources' link words and readings as the console shows
// them, and a trend of kV and mA from the server's history, kept live by its event stream.
// The trend is drawn by uPlot alone.
"use strict";

const state = { minutes: 10, address: null, times: [], kv: [], ma: [], zoomed: false, events: [] };
// The operator's token, for this page alone: never a cookie, never in an address.
let token = null;
let plot = null;

// The time of day as a lab's clocks show it: 24 hours.
const clock = new Intl.DateTimeFormat("ru-RU", { dateStyle: "short", timeStyle: "medium" });
const hours = new Intl.DateTimeFormat("ru-RU", { timeStyle: "short" });
const seconds = new Intl.DateTimeFormat("ru-RU", { timeStyle: "medium" });


function readout(value, unit) {
  return value === undefined ? "" : value.toFixed(3) + " " + unit;
}

function showSource(source) {
  let box = document.getElementById("source-" + source.address);
  if (!box) {
    box = document.createElement("div");
    box.className = "source";
    box.id = "source-" + source.address;
    box.innerHTML =
      '<h2></h2><div class="word"></div><div class="readout kv"></div><div class="readout ma"></div>';
    box.querySelector("h2").textContent = "Адрес " + source.address;
    document.getElementById("sources").appendChild(box);
  }
  const word = box.querySelector(".word");
  // The server's word for it, the console's own.
  word.textContent = source.word;
  word.classList.toggle("alarm", source.state === "alarm");
  // Readings are current only while the last check brought them; else the last ones, in grey.
  const shown = source.kilovolts !== undefined ? source : source.last_reading || {};
  const stale = source.kilovolts === undefined;
  for (const [cls, value, unit] of [["kv", shown.kilovolts, "кВ"], ["ma", shown.milliamperes, "мА"]]) {
    const field = box.querySelector("." + cls);
    field.textContent = readout(value, unit);
    field.classList.toggle("stale", stale);
  }
}

function makePlot() {
  const box = document.getElementById("trend");
  const options = {
    width: Math.max(400, box.clientWidth - 10),
    height: 360,
    scales: { x: { time: true }, kv: {}, ma: {} },
    series: [
      { label: "Время", value: (u, t) => (t == null ? "—" : clock.format(new Date(t * 1000))) },
      { label: "кВ", scale: "kv", stroke: "#1f5fbf", value: (u, v) => (v == null ? "—" : v.toFixed(3)) },
      { label: "мА", scale: "ma", stroke: "#bf5f1f", value: (u, v) => (v == null ? "—" : v.toFixed(3)) },
    ],
    axes: [{ space: 70, values: (u, ticks) => {
        const format = ticks.length > 1 && ticks[1] - ticks[0] < 60 ? seconds : hours;
        return ticks.map((t) => format.format(new Date(t * 1000)));
      } },
      { scale: "kv", label: "кВ" }, { scale: "ma", label: "мА", side: 1, grid: { show: false } }],
    cursor: { drag: { x: true, y: false } },
    hooks: {
      // The events of the address, and of the line, as upright marks on the trend.
      draw: [(u) => {
        const ctx = u.ctx;
        ctx.save();
        ctx.strokeStyle = "#d00000";
        ctx.setLineDash([4, 4]);
        for (const event of state.events) {
          if (event.address !== null && event.address !== state.address)
            continue;
          const x = u.valToPos(Date.parse(event.time) / 1000, "x", true);
          if (x < u.bbox.left || x > u.bbox.left + u.bbox.width)
            continue;
          ctx.beginPath();
          ctx.moveTo(x, u.bbox.top);
          ctx.lineTo(x, u.bbox.top + u.bbox.height);
          ctx.stroke();
        }
        ctx.restore();
      }],
      setSelect: [(u) => {
        if (u.select.width > 0) {
          state.zoomed = true;
          document.getElementById("unzoom").disabled = false;
        }
      }],
    },
  };
  plot = new uPlot(options, [state.times, state.kv, state.ma], box);
}

function redraw() {
  if (!plot)
    return;
  plot.setData([state.times, state.kv, state.ma], !state.zoomed);
  if (!state.zoomed) {
    const now = Date.now() / 1000;
    plot.setScale("x", { min: now - state.minutes * 60, max: now });
  }
}

function addSample(sample) {
  state.times.push(Date.parse(sample.time) / 1000);
  state.kv.push(sample.kilovolts === undefined ? null : sample.kilovolts);
  state.ma.push(sample.milliamperes === undefined ? null : sample.milliamperes);
}

async function loadHistory() {
  const since = Math.floor(Date.now() / 1000 - state.minutes * 60);
  const answer = await fetch("/api/history?address=" + state.address + "&since=" + since);
  const samples = await answer.json();
  state.times = [];
  state.kv = [];
  state.ma = [];
  samples.forEach(addSample);
  redraw();
}

function showEvent(event) {
  state.events.push(event);
  const item = document.createElement("li");
  const from = document.createElement("span");
  from.className = "from";
  from.textContent = clock.format(new Date(Date.parse(event.time))) + " " + (event.from || "линия") + ": ";
  item.appendChild(from);
  item.appendChild(document.createTextNode(event.text));
  const list = document.getElementById("events");
  list.insertBefore(item, list.firstChild);
}

// The stretch on the trend now, in Unix seconds.
function shownStretch() {
  return { from: plot.scales.x.min, to: plot.scales.x.max };
}

// The history of the stretch shown, as the server writes it in lort watch's columns.
function csvAddress() {
  const { from, to } = shownStretch();
  return "/history.csv?address=" + state.address + "&from=" + from + "&to=" + to;
}

function download(address, name) {
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

async function control(command, query) {
  const answer = await fetch("/api/control/" + command + "?address=" + state.address + (query || ""), {
    method: "POST",
    headers: { "X-Lort-Token": token },
  });
  const error = document.getElementById("control-error");
  if (answer.status === 401) {
    token = null;
    document.getElementById("commands").hidden = true;
    error.textContent = "неверный токен";
    return;
  }
  error.textContent = answer.ok ? "" : (await answer.json()).error;
}

function setUpControl() {
  document.getElementById("control").hidden = false;
  document.getElementById("login").addEventListener("submit", (submitted) => {
    submitted.preventDefault();
    token = document.getElementById("token").value;
    document.getElementById("token").value = "";
    document.getElementById("commands").hidden = false;
    document.getElementById("control-error").textContent = "";
  });
  for (const button of document.querySelectorAll("#commands [data-command]")) {
    button.addEventListener("click", () => {
      const command = button.dataset.command;
      if (command === "start" && !confirm("Пуск: включить выход источника по адресу " + state.address + "?"))
        return;
      control(command);
    });
  }
  document.getElementById("ramp").addEventListener("submit", (submitted) => {
    submitted.preventDefault();
    const target = document.getElementById("ramp-target").value;
    const limit = document.getElementById("ramp-limit").value;
    const rate = document.getElementById("ramp-rate").value;
    if (!confirm("Рампа по адресу " + state.address + " до " + target + " кВ, не выше " + limit +
                 " кВ, " + rate + " кВ/с?"))
      return;
    control("ramp", "&target=" + target + "&limit=" + limit + "&rate=" + rate);
  });
  document.getElementById("ramp-stop").addEventListener("click", () => control("ramp-stop"));
}

function listen() {
  const events = new EventSource("/api/events");
  events.addEventListener("event", (message) => {
    showEvent(JSON.parse(message.data));
    redraw();
  });
  events.addEventListener("reading", (message) => {
    const reading = JSON.parse(message.data);
    showSource(reading);
    if (reading.address === state.address) {
      addSample(reading);
      // A day at one reading a second at the most, as the server keeps.
      const oldest = Date.now() / 1000 - 24 * 3600;
      while (state.times.length > 0 && state.times[0] < oldest) {
        state.times.shift();
        state.kv.shift();
        state.ma.shift();
      }
      redraw();
    }
  });
}

async function start() {
  const sources = await (await fetch("/api/sources")).json();
  const config = await (await fetch("/api/config")).json();
  document.getElementById("port").textContent = config.port;
  const choice = document.getElementById("address");
  for (const address of config.watch) {
    const option = document.createElement("option");
    option.value = option.textContent = address;
    choice.appendChild(option);
  }
  state.address = config.watch.length > 0 ? config.watch[0] : null;
  sources.forEach(showSource);
  (await (await fetch("/api/events/list")).json()).forEach(showEvent);
  makePlot();
  if (config.control)
    setUpControl();
  document.getElementById("export-csv").addEventListener("click", () => download(csvAddress(), "trend.csv"));
  document.getElementById("export-png").addEventListener("click", () =>
    download(plot.ctx.canvas.toDataURL("image/png"), "trend.png"));
  if (state.address !== null)
    await loadHistory();
  listen();
  choice.addEventListener("change", () => {
    state.address = Number(choice.value);
    loadHistory();
  });
  for (const button of document.querySelectorAll("#ranges [data-minutes]")) {
    button.addEventListener("click", () => {
      document.querySelectorAll("#ranges .chosen").forEach((b) => b.classList.remove("chosen"));
      button.classList.add("chosen");
      state.minutes = Number(button.dataset.minutes);
      state.zoomed = false;
      document.getElementById("unzoom").disabled = true;
      loadHistory();
    });
  }
  document.getElementById("unzoom").addEventListener("click", () => {
    state.zoomed = false;
    document.getElementById("unzoom").disabled = true;
    redraw();
  });
}

document.addEventListener("DOMContentLoaded", start);
