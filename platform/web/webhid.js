// The browser's side of the platform seam: the HID devices this page was
// granted (navigator.hid), each top-level collection an interface as Windows
// counts them, named by a device path in Windows' form so the port library
// lists, filters and opens them as it does everywhere. The C++ side
// (web_platform.cpp) waits on these promises through Asyncify.
Module.webhid = (function () {
  "use strict";
  const GUID = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const ids = new WeakMap();  // HIDDevice -> its number for this page's life
  let nextId = 0;
  let interfaces = [];        // the last enumeration: {device, collection, index, path}
  const handles = new Map();  // handle -> {device, probe}
  let nextHandle = 1;
  const queues = new Map();   // HIDDevice -> {reports: [], waiter: null, listener}

  const hex = (value, digits) => value.toString(16).padStart(digits, "0");
  const idOf = (device) => {
    if (!ids.has(device)) ids.set(device, nextId++);
    return ids.get(device);
  };
  // Bytes a report of these items carries, the report ID's byte included as
  // Windows counts it.
  const reportBytes = (reports) => {
    let longest = 0;
    for (const report of reports || []) {
      let bits = 0;
      for (const item of report.items || []) bits += item.reportSize * item.reportCount;
      longest = Math.max(longest, Math.ceil(bits / 8));
    }
    return longest === 0 ? 0 : longest + 1;
  };
  const pathOf = (device, index, count) => {
    const col = count > 1 ? "&col" + hex(index + 1, 2) : "";
    return "\\\\?\\hid#vid_" + hex(device.vendorId, 4) + "&pid_" + hex(device.productId, 4) + col + "#webhid" +
      idOf(device) + "&" + hex(idOf(device), 8) + "&" + hex(index, 4) + "#" + GUID;
  };
  const queueOf = (device) => {
    let queue = queues.get(device);
    if (!queue) {
      queue = {reports: [], waiter: null, listener: null};
      queue.listener = (event) => {
        queue.reports.push({id: event.reportId, data: new Uint8Array(event.data.buffer, event.data.byteOffset,
                                                                      event.data.byteLength)});
        if (queue.waiter) queue.waiter();
      };
      device.addEventListener("inputreport", queue.listener);
      queues.set(device, queue);
    }
    return queue;
  };
  const forget = (device) => {
    const queue = queues.get(device);
    if (!queue) return;
    device.removeEventListener("inputreport", queue.listener);
    queues.delete(device);
    if (queue.waiter) queue.waiter();
  };
  if (typeof navigator !== "undefined" && navigator.hid) {
    // A device unplugged ends any wait on it at once.
    navigator.hid.addEventListener("disconnect", (event) => forget(event.device));
  }

  return {
    // The granted devices' collections now; how many interfaces there are.
    async enumerate() {
      interfaces = [];
      const devices = typeof navigator !== "undefined" && navigator.hid ? await navigator.hid.getDevices() : [];
      for (const device of devices) {
        const collections = device.collections || [];
        collections.forEach((collection, index) =>
          interfaces.push({device, collection, index, path: pathOf(device, index, collections.length)}));
      }
      return interfaces.length;
    },
    describe(index) {
      const hid = interfaces[index];
      if (!hid) return null;
      return {
        path: hid.path, name: hid.device.productName || "", vid: hid.device.vendorId, pid: hid.device.productId,
        usagePage: hid.collection.usagePage || 0, usage: hid.collection.usage || 0,
        input: reportBytes(hid.collection.inputReports), output: reportBytes(hid.collection.outputReports),
        feature: reportBytes(hid.collection.featureReports),
      };
    },
    // A handle on the interface of this path: 0 when it is not there or will
    // not open. A probe only reads what the enumeration knows.
    async open(path, probe) {
      const hid = interfaces.find((candidate) => candidate.path.toLowerCase() === path.toLowerCase());
      if (!hid) return 0;
      if (!probe) {
        try {
          if (!hid.device.opened) await hid.device.open();
        } catch (error) {
          return 0;
        }
        queueOf(hid.device);
      }
      const handle = nextHandle++;
      handles.set(handle, {hid, probe});
      return handle;
    },
    caps(handle) {
      const entry = handles.get(handle);
      if (!entry) return null;
      const hid = entry.hid;
      return {vid: hid.device.vendorId, pid: hid.device.productId,
              input: reportBytes(hid.collection.inputReports), output: reportBytes(hid.collection.outputReports)};
    },
    async write(handle, bytes) {
      const entry = handles.get(handle);
      if (!entry || entry.probe) return false;
      try {
        await entry.hid.device.sendReport(bytes[0], bytes.slice(1));
        return true;
      } catch (error) {
        return false;
      }
    },
    // The next input report (its ID first) within `waitMs`, else null.
    async read(handle, waitMs) {
      const entry = handles.get(handle);
      if (!entry || entry.probe) return null;
      const queue = queues.get(entry.hid.device);
      if (!queue) return null;
      if (queue.reports.length === 0 && waitMs > 0) {
        await new Promise((resolve) => {
          const timer = setTimeout(resolve, waitMs);
          queue.waiter = () => { clearTimeout(timer); resolve(); };
        });
        queue.waiter = null;
      }
      const report = queue.reports.shift();
      if (!report) return null;
      const bytes = new Uint8Array(report.data.length + 1);
      bytes[0] = report.id;
      bytes.set(report.data, 1);
      return bytes;
    },
    async close(handle) {
      const entry = handles.get(handle);
      if (!entry) return;
      handles.delete(handle);
      const device = entry.hid.device;
      if (entry.probe) return;
      for (const other of handles.values()) if (!other.probe && other.hid.device === device) return;
      forget(device);
      try {
        if (device.opened) await device.close();
      } catch (error) {
        // Gone already: nothing is left to close.
      }
    },
  };
})();
