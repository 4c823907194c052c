// Packs and archives the page tests build: a ZIP of stored entries, and a Modrinth pack index whose
// files carry their own hashes.
import { createHash } from "node:crypto";
import { crc32 } from "node:zlib";

/** A ZIP archive of stored (uncompressed) entries: [name, content] pairs, or an object of name to content. */
export function storedZip(entries) {
  const list = Array.isArray(entries) ? entries : Object.entries(entries);
  const locals = [];
  const central = [];
  let offset = 0;
  for (const [name, content] of list) {
    const nameBytes = Buffer.from(name, "utf8");
    const data = Buffer.from(content);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // UTF-8 names
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    locals.push(local, nameBytes, data);
    const head = Buffer.alloc(46);
    head.writeUInt32LE(0x02014b50, 0);
    head.writeUInt16LE(0x031e, 4);
    head.writeUInt16LE(20, 6);
    head.writeUInt16LE(0x0800, 8);
    head.writeUInt32LE(crc, 16);
    head.writeUInt32LE(data.length, 20);
    head.writeUInt32LE(data.length, 24);
    head.writeUInt16LE(nameBytes.length, 28);
    head.writeUInt32LE(offset, 42);
    central.push(head, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const dir = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(list.length, 8);
  end.writeUInt16LE(list.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

/** One element of a pack index's "files": `body` served at `url`, with its SHA-1, SHA-512 and size. */
export function packFile(path, url, body) {
  const hash = (algo) => createHash(algo).update(body).digest("hex");
  return { path, hashes: { sha1: hash("sha1"), sha512: hash("sha512") }, downloads: [url], fileSize: Buffer.byteLength(body) };
}

/** A "modrinth.index.json" for a Fabric 1.20.1 pack named `name` with these files. */
export function fabricPackIndex(name, files) {
  return { formatVersion: 1, game: "minecraft", name, dependencies: { minecraft: "1.20.1", "fabric-loader": "0.16.9" }, files };
}
