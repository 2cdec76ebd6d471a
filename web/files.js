// The page's file formats, each as small as the page needs: vardel's 8-bit preview bitmap read,
// an indexed PNG written with the preview's own palette, and a zip archive that stores its files.

// CRC-32 (polynomial 0xEDB88320, as PNG and zip take it), one table of 256 entries.
const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

export function crc32(bytes, crc = 0) {
    crc = ~crc >>> 0;
    for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return ~crc >>> 0;
}

// The 8-bit indexed bitmap that vardel writes (and any other uncompressed 8-bit one): its size,
// every pixel's index from the top-left, and its 256 colors as [red, green, blue].
export function readIndexedBitmap(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.length < 54 || view.getUint16(0, true) !== 0x4d42) throw new Error('not a bitmap');
    const pixelsAt = view.getUint32(10, true);
    const headerSize = view.getUint32(14, true);
    const width = view.getInt32(18, true);
    const storedHeight = view.getInt32(22, true);
    const bits = view.getUint16(28, true);
    const compression = view.getUint32(30, true);
    const used = view.getUint32(46, true) || 256;
    if (bits !== 8 || compression !== 0 || width < 0) throw new Error('not an 8-bit bitmap');
    const height = Math.abs(storedHeight);
    const stride = (width + 3) & ~3;
    if (pixelsAt + stride * height > bytes.length) throw new Error('bitmap cut short');
    const colors = [];
    for (let i = 0; i < 256; ++i) {
        const at = 14 + headerSize + 4 * i; // blue, green, red, 0
        colors.push(i < used ? [bytes[at + 2], bytes[at + 1], bytes[at]] : [0, 0, 0]);
    }
    const indices = new Uint8Array(width * height);
    for (let y = 0; y < height; ++y) {
        const row = storedHeight > 0 ? height - 1 - y : y; // bottom-up unless the height is negative
        indices.set(bytes.subarray(pixelsAt + row * stride, pixelsAt + row * stride + width), y * width);
    }
    return { width, height, indices, colors };
}

function bigEndian32(value) {
    return [(value >>> 24) & 0xff, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff];
}

function concat(parts) {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
        out.set(p, at);
        at += p.length;
    }
    return out;
}

// A zlib stream: the browser's own deflate where it has one, else stored blocks (65535 bytes
// each at most), which every reader takes.
async function zlibStream(data) {
    if (typeof CompressionStream === 'function') {
        const stream = new Blob([data]).stream().pipeThrough(new CompressionStream('deflate'));
        return new Uint8Array(await new Response(stream).arrayBuffer());
    }
    const parts = [new Uint8Array([0x78, 0x01])];
    const blocks = Math.max(1, Math.ceil(data.length / 65535));
    for (let k = 0; k < blocks; ++k) {
        const block = data.subarray(k * 65535, (k + 1) * 65535);
        const n = block.length;
        const last = k === blocks - 1 ? 1 : 0;
        parts.push(new Uint8Array([last, n & 0xff, n >>> 8, ~n & 0xff, (~n >>> 8) & 0xff]), block);
    }
    let a = 1, b = 0; // Adler-32
    for (let i = 0; i < data.length; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    parts.push(new Uint8Array(bigEndian32(((b << 16) | a) >>> 0)));
    return concat(parts);
}

function pngChunk(type, data) {
    const typed = concat([new TextEncoder().encode(type), data]);
    return concat([new Uint8Array(bigEndian32(data.length)), typed, new Uint8Array(bigEndian32(crc32(typed)))]);
}

// An 8-bit indexed PNG of `picture` (readIndexedBitmap's result), its palette the bitmap's color
// table: the same pixels and colors as the bitmap.
export async function writeIndexedPng(picture) {
    const { width, height, indices, colors } = picture;
    const header = new Uint8Array(13);
    header.set(bigEndian32(width), 0);
    header.set(bigEndian32(height), 4);
    header.set([8, 3, 0, 0, 0], 8); // 8 bits, indexed, deflate, no filter choice, not interlaced
    const rows = new Uint8Array((width + 1) * height); // each row: filter 0, then its indices
    for (let y = 0; y < height; ++y) rows.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    return concat([
        new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        pngChunk('IHDR', header),
        pngChunk('PLTE', new Uint8Array(colors.flat())),
        pngChunk('IDAT', await zlibStream(rows)),
        pngChunk('IEND', new Uint8Array(0)),
    ]);
}

// A zip archive of `files` ([{name, bytes}]), each stored as it is, dated `date`.
export function writeZip(files, date = new Date()) {
    // MS-DOS time and date, to two seconds, in local time as zip tools read them
    const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
    const day = ((date.getFullYear() - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
    const parts = [], directory = [];
    let offset = 0;
    for (const file of files) {
        const name = new TextEncoder().encode(file.name);
        const crc = crc32(file.bytes);
        const local = new DataView(new ArrayBuffer(30));
        local.setUint32(0, 0x04034b50, true);
        local.setUint16(4, 10, true); // version 1.0: stored files
        local.setUint16(6, 0x0800, true); // the name is UTF-8
        local.setUint16(8, 0, true); // stored
        local.setUint16(10, time, true);
        local.setUint16(12, day, true);
        local.setUint32(14, crc, true);
        local.setUint32(18, file.bytes.length, true);
        local.setUint32(22, file.bytes.length, true);
        local.setUint16(26, name.length, true);
        local.setUint16(28, 0, true);
        const central = new DataView(new ArrayBuffer(46));
        central.setUint32(0, 0x02014b50, true);
        central.setUint16(4, 10, true);
        central.setUint16(6, 10, true);
        central.setUint16(8, 0x0800, true);
        central.setUint16(10, 0, true);
        central.setUint16(12, time, true);
        central.setUint16(14, day, true);
        central.setUint32(16, crc, true);
        central.setUint32(20, file.bytes.length, true);
        central.setUint32(24, file.bytes.length, true);
        central.setUint16(28, name.length, true);
        central.setUint32(42, offset, true); // the rest (comments, attributes) stays 0
        parts.push(new Uint8Array(local.buffer), name, file.bytes);
        directory.push(new Uint8Array(central.buffer), name);
        offset += 30 + name.length + file.bytes.length;
    }
    const size = directory.reduce((n, p) => n + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, size, true);
    end.setUint32(16, offset, true);
    return concat([...parts, ...directory, new Uint8Array(end.buffer)]);
}
