// A zip file of stored (uncompressed) entries: tape images are small and gain little from
// deflate, and a stored zip needs nothing but a CRC. Names are UTF-8 (flag bit 11).
(function (root) {
  "use strict";

  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let crc = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  // DOS time and date of `when`, as zip keeps them (two-second steps, from 1980).
  function dosTime(when) {
    const year = Math.max(1980, when.getFullYear());
    return {
      time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
      date: ((year - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
    };
  }

  // The fields a local header and its central record share, in the same order: version
  // needed (1.0: stored), flags (UTF-8 names), method (stored), time, date, CRC, both sizes
  // and the name's length.
  function putCommon(view, at, { time, date, crc, size, nameLength }) {
    view.setUint16(at, 10, true);
    view.setUint16(at + 2, 0x0800, true);
    view.setUint16(at + 4, 0, true);
    view.setUint16(at + 6, time, true);
    view.setUint16(at + 8, date, true);
    view.setUint32(at + 10, crc, true);
    view.setUint32(at + 14, size, true);
    view.setUint32(at + 18, size, true);
    view.setUint16(at + 22, nameLength, true);
  }

  // `entries`: [{name, bytes: Uint8Array}], names with '/' between folders. Returns the
  // zip file's bytes. Entries must stay under 4 GB in all (no zip64).
  function makeZip(entries, when = new Date()) {
    const encoder = new TextEncoder();
    const { time, date } = dosTime(when);
    const parts = [];
    const central = [];
    let offset = 0;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const crc = crc32(entry.bytes);
      const size = entry.bytes.length;
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      putCommon(local, 4, { time, date, crc, size, nameLength: name.length });
      parts.push(new Uint8Array(local.buffer), name, entry.bytes);

      const record = new DataView(new ArrayBuffer(46));
      record.setUint32(0, 0x02014b50, true);
      record.setUint16(4, 0x0314, true); // made by: Unix, 2.0
      putCommon(record, 6, { time, date, crc, size, nameLength: name.length });
      record.setUint32(38, (0o100644 << 16) >>> 0, true); // a plain file, rw-r--r--
      record.setUint32(42, offset, true);
      central.push(new Uint8Array(record.buffer), name);
      offset += 30 + name.length + size;
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    const all = parts.concat(central, [new Uint8Array(end.buffer)]);
    const bytes = new Uint8Array(all.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of all) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  const api = { makeZip, crc32 };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.TapirexZip = api;
})(typeof self !== "undefined" ? self : this);
