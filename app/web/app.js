// The page: the Windows dialog's button, result line and blue mark, driving
// the library's own clear (WebAssembly, veltrix.js) over WebHID. The system's
// texts (the outcomes, the mark, the dialog's words) come from the module;
// the page's own sentences from the catalogue (po/, as zh.json).
"use strict";

(async function () {
  const $ = (id) => document.getElementById(id);
  const DOWNLOADS = "https://veltrix.example.org/";
  const SUCCESS_PAUSE_MS = 700;
  const chinese = (navigator.languages || [navigator.language || ""]).some((tag) => /^zh(-|$)/i.test(tag));
  let catalogue = {};
  if (chinese) {
    try {
      catalogue = await (await fetch("zh.json")).json();
    } catch (error) {
      // Offline before the catalogue was kept: the English stands.
    }
  }
  const tr = (english) => catalogue[english] || english;
  const fill = (text, ...values) => values.reduce((out, value, i) => out.replace("%" + (i + 1), value), text);
  const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  document.documentElement.lang = chinese ? "zh-CN" : "en";

  const show = (element, text) => {
    element.textContent = text;
    element.hidden = text === "";
  };
  const notice = (text, link) => {
    const box = $("notice");
    box.textContent = text;
    if (link) {
      const anchor = document.createElement("a");
      anchor.href = link;
      anchor.textContent = link;
      box.append(" ", anchor);
    }
    box.hidden = false;
    $("clear").disabled = true;
    $("status").hidden = true;
  };

  let module;
  try {
    module = await createVeltrix({onOutcome: (outcome) => show($("result"), outcomeText(outcome))});
  } catch (error) {
    notice(tr("The page could not start its module: ") + error);
    return;
  }
  const call = (name, ...args) => module.ccall(name, "string", args.map(() => "string"), args);
  // The calls that reach devices wait on the browser; the module runs one of
  // them at a time, so they queue.
  let queue = Promise.resolve();
  const callAsync = (name, result, ...args) => {
    const run = () => module.ccall(name, result, args.map(() => "string"), args, {async: true});
    const next = queue.then(run, run);
    queue = next.catch(() => {});
    return next;
  };

  // name -> [Chinese, English], from the one list every front uses.
  const words = {};
  for (const line of call("web_words").split("\n")) {
    const [name, zh, en] = line.split("\t");
    if (name) words[name] = [zh, en];
  }
  const word = (name) => (chinese ? words[name][0] : capital(words[name][1]));
  const outcomeText = (outcome) => word(module.ccall("veltrix_outcome_key", "string", ["number"], [outcome]));

  document.title = word("caption");
  $("caption").textContent = word("caption");
  $("clear").textContent = word("clear_button");
  $("status").textContent = tr("Look without clearing");
  $("about").textContent = word("about_title");
  $("about-title").textContent = word("about_title");
  $("about-version").textContent = word("about_version") + " (" + words.version[1] + ")";
  $("about-copyright").textContent = word("about_copyright");
  $("about-ok").textContent = word("ok");
  $("about").addEventListener("click", () => $("about-box").showModal());
  document.addEventListener("keydown", (event) => {
    if (event.key === "F1") {
      event.preventDefault();
      $("about-box").showModal();
    } else if (event.key === "Enter" && document.activeElement === document.body) {
      $("clear").click();  // Enter presses the button, as in the dialog
    }
  });

  if (!window.isSecureContext) {
    notice(tr("WebHID needs a secure origin: open this page over HTTPS, or from localhost."));
    return;
  }
  if (!("hid" in navigator)) {
    notice(tr("This browser cannot reach USB receivers (it has no WebHID). Use Chrome, Edge or Opera on a desktop computer, or download Veltrix for Windows or Linux:"),
           DOWNLOADS);
    return;
  }
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});

  // The identifiers the listing looks for, 0x254F first.
  const filters = call("web_receiver_ids").split("\n").filter(Boolean).map((ids) => {
    const [vid, pid] = ids.split(":").map((hex) => parseInt(hex, 16));
    return {vendorId: vid, productId: pid};
  });
  const isReceiver = (device) =>
    filters.some((filter) => filter.vendorId === device.vendorId && filter.productId === device.productId);
  const receivers = async () => (await navigator.hid.getDevices()).filter(isReceiver);
  const nameOf = (device) => device.productName || fill("%1:%2", device.vendorId.toString(16).padStart(4, "0"),
                                                           device.productId.toString(16).padStart(4, "0"));

  // The receivers granted and attached now; with several, which one the
  // button clears (the library's rule: the second listed).
  const showReceivers = async () => {
    const devices = await receivers();
    let line;
    if (devices.length === 0) {
      line = tr("Plug in the receiver, then press the button (the browser asks which device, once).");
    } else if (devices.length === 1) {
      line = fill(tr("Receiver: %1"), nameOf(devices[0]));
    } else {
      const listed = (await callAsync("web_receivers", "string")).split("\n").filter(Boolean);
      const chosen = listed.length >= 2 ? 1 : 0;
      line = fill(tr("%1 receivers granted; the button clears the one listed %2 (%3)"), devices.length,
                  chosen + 1, nameOf(devices[Math.min(chosen, devices.length - 1)]));
    }
    $("receiver").textContent = line;
  };
  navigator.hid.addEventListener("connect", showReceivers);
  navigator.hid.addEventListener("disconnect", showReceivers);
  await showReceivers();

  // The first press asks the browser for a receiver when none was granted.
  const ensureGranted = async () => {
    if ((await receivers()).length > 0) return;
    try {
      await navigator.hid.requestDevice({filters});
    } catch (error) {
      // Dismissed: the clear finds no receiver and says so.
    }
    await showReceivers();
  };

  let running = false;
  $("clear").addEventListener("click", async () => {
    if (running) return;
    running = true;
    $("clear").disabled = true;
    $("mark").hidden = true;
    show($("result"), "");
    $("details").hidden = true;
    try {
      await ensureGranted();
      const outcome = await callAsync("web_clear", "number", "");
      show($("result"), outcomeText(outcome));
      if (outcome === 0) {
        show($("mark"), word("success_mark"));
        await sleep(SUCCESS_PAUSE_MS);
      }
    } finally {
      running = false;
      $("clear").disabled = false;
      $("clear").focus();
    }
  });

  $("status").addEventListener("click", async () => {
    if (running) return;
    running = true;
    $("clear").disabled = true;
    try {
      await ensureGranted();
      const [verdict, infoRead, info, mouseAsked, mouseAnswered] =
        (await callAsync("web_status", "string", "")).split("\t");
      const lines = [];
      lines.push(tr("Receiver") + ": " +
                 (infoRead === "1" ? (info.startsWith("00") ? tr("yes") : tr("no")) + " (" + info + ")" : tr("unknown")));
      lines.push(tr("Paired mouse") + ": " +
                 (mouseAsked !== "1" ? tr("not asked") : mouseAnswered === "1" ? tr("answered") : tr("did not answer")));
      lines.push(tr("Verdict") + ": " + (verdict === "0" ? tr("a clear would go ahead")
                                                         : tr("a clear would be refused") + ": " + outcomeText(Number(verdict))));
      show($("details"), lines.join("\n"));
    } finally {
      running = false;
      $("clear").disabled = false;
    }
  });
  document.body.dataset.ready = "1";
})();
