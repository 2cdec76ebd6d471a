// The web page in a real browser: Chromium, driven through playwright-core, loads the page from a
// server on this machine, converts the bundled pictures through the page's own controls, and
// every file the page offers must equal what the command line writes with the same arguments,
// the picture it shows must be what the GBA shows of the command line's preview, and its PSNR and
// SSIM what this test measures on its own.
//
// node page_test.mjs --site DIR --vardel PROGRAM --images DIR --driver DIR [--times FILE]
//                    [--screenshot FILE]
// Prints "SKIPPED: no chromium: ..." (or no npm) where a tool is missing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);

// The value of --name, a path made absolute.
function option(name) {
    const at = process.argv.indexOf('--' + name);
    return at > 0 ? path.resolve(process.argv[at + 1]) : undefined;
}
const site = option('site');
const vardel = option('vardel');
const images = option('images');
const driver = option('driver');

function skip(why) {
    console.log('SKIPPED: ' + why);
    process.exit(0);
}

function onPath(name) {
    for (const folder of (process.env.PATH || '').split(':')) {
        const file = path.join(folder, name);
        try {
            fs.accessSync(file, fs.constants.X_OK);
            return file;
        } catch {}
    }
    return null;
}

// ---- what the test reads by itself: the bitmaps, and the measures of the quality report

// An uncompressed BMP of 8 or 24 bits: its size, each pixel's red, green and blue from the top-left
// row, and for 8 bits the indices and the color table.
function readBitmap(bytes) {
    const u32 = (at) => bytes.readUInt32LE(at);
    const offset = u32(10), headerSize = u32(14);
    const width = bytes.readInt32LE(18), stored = bytes.readInt32LE(22);
    const bits = bytes.readUInt16LE(28);
    const height = Math.abs(stored);
    const stride = ((width * bits) / 8 + 3) & ~3;
    const rgb = new Uint8Array(width * height * 3);
    const indices = bits === 8 ? new Uint8Array(width * height) : null;
    const colors = [];
    if (bits === 8) {
        for (let i = 0; i < 256; ++i) {
            const at = 14 + headerSize + 4 * i;
            colors.push([bytes[at + 2], bytes[at + 1], bytes[at]]);
        }
    }
    for (let y = 0; y < height; ++y) {
        const row = offset + (stored > 0 ? height - 1 - y : y) * stride;
        for (let x = 0; x < width; ++x) {
            const c = bits === 8 ? colors[bytes[row + x]] : [bytes[row + 3 * x + 2], bytes[row + 3 * x + 1], bytes[row + 3 * x]];
            if (indices) indices[y * width + x] = bytes[row + x];
            rgb.set(c, 3 * (y * width + x));
        }
    }
    return { width, height, rgb, indices, colors };
}

// A picture file as the test reads it: a BMP by itself, an RGB or RGBA PNG through Python's zlib.
// The alpha of every pixel (255 without alpha) beside its red, green and blue.
function readPicture(file, folder) {
    if (!file.endsWith('.png')) {
        const p = readBitmap(fs.readFileSync(file));
        return { ...p, alpha: new Uint8Array(p.width * p.height).fill(255) };
    }
    const raw = path.join(folder, 'picture.rgba');
    execFileSync('python3', [path.join(here, 'check_files.py'), 'rgba', file, raw]);
    const bytes = fs.readFileSync(raw);
    const width = bytes.readUInt32LE(0), height = bytes.readUInt32LE(4);
    const rgb = new Uint8Array(width * height * 3), alpha = new Uint8Array(width * height);
    for (let i = 0; i < width * height; ++i) {
        rgb.set(bytes.subarray(8 + 4 * i, 11 + 4 * i), 3 * i);
        alpha[i] = bytes[11 + 4 * i];
    }
    return { width, height, rgb, alpha };
}

// The top-left whole tiles of a picture.
function cropToTiles(p) {
    const width = p.width & ~7, height = p.height & ~7;
    const rgb = new Uint8Array(width * height * 3), alpha = new Uint8Array(width * height);
    for (let y = 0; y < height; ++y) {
        rgb.set(p.rgb.subarray(3 * y * p.width, 3 * (y * p.width + width)), 3 * y * width);
        alpha.set(p.alpha.subarray(y * p.width, y * p.width + width), y * width);
    }
    return { width, height, rgb, alpha };
}

// What the GBA shows of an 8-bit preview: slot 0 of every palette is not drawn; the backdrop,
// palette 0's slot 0, shows there.
function shownOnGba(preview, palSize) {
    const slots = palSize === 0 ? 16 : palSize;
    const rgb = new Uint8Array(preview.width * preview.height * 3);
    for (let i = 0; i < preview.indices.length; ++i) {
        const index = preview.indices[i];
        rgb.set(preview.colors[index % slots === 0 ? 0 : index], 3 * i);
    }
    return { width: preview.width, height: preview.height, rgb };
}

// The color bits a console shows, and whether it draws no pixel of slot 0 (the backdrop shows
// there, which the page draws from the preview); the other consoles' previews show their rule.
const consoleBits = { gba: 5, nds: 5, snes: 5, gbc: 5, pce: 3, wsc: 4, md: 3 };
const showsBackdrop = (target) => !target || target === 'gba' || target === 'nds';

// A 6-bit level's console level of `bits` bits: its top bits with 5, else the level whose step
// (the bits repeated below, as the emulators widen them) lies nearest, the lower on a tie.
function consoleLevel(level6, bits) {
    if (bits >= 5) return level6 >> (6 - bits);
    const step = (v) => (v << (6 - bits)) | (v >> (2 * bits - 6));
    let best = 0;
    for (let v = 1; v < 1 << bits; ++v) if ((step(v) - level6) ** 2 < (step(best) - level6) ** 2) best = v;
    return best;
}

// PSNR and SSIM at the console's levels (the GBA's 5 bits) taken as 8-bit ones, peak 255; SSIM
// as scikit-image's structural_similarity by default: 7x7 windows, sample (co)variances, the mean
// over the windows that fit and over the channels. Transparent pixels (`clear`) count as shown
// exactly.
function measure(a, shown, clear, bits = 5) {
    const { width, height } = a;
    const n = width * height;
    const b = { rgb: shown.rgb.map((v, i) => (clear[Math.floor(i / 3)] ? a.rgb[i] : v)) };
    const levels = Array.from({ length: 256 }, (_, v) => consoleLevel(v >> 2, bits) << (8 - bits));
    const level = (p, i) => levels[p.rgb[i]];
    let squared = 0;
    for (let i = 0; i < 3 * n; ++i) squared += (level(a, i) - level(b, i)) ** 2;
    const psnr = squared === 0 ? Infinity : 10 * Math.log10((255 * 255 * 3 * n) / squared);
    const c1 = (0.01 * 255) ** 2, c2 = (0.03 * 255) ** 2, w = 7, count = w * w;
    let total = 0, windows = 0;
    for (let channel = 0; channel < 3; ++channel) {
        for (let top = 0; top + w <= height; ++top) {
            for (let left = 0; left + w <= width; ++left) {
                let sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
                for (let y = top; y < top + w; ++y) {
                    for (let x = left; x < left + w; ++x) {
                        const i = 3 * (y * width + x) + channel;
                        const p = level(a, i), q = level(b, i);
                        sx += p; sy += q; sxx += p * p; syy += q * q; sxy += p * q;
                    }
                }
                const mx = sx / count, my = sy / count;
                const vx = (sxx - count * mx * mx) / (count - 1), vy = (syy - count * my * my) / (count - 1);
                const cxy = (sxy - count * mx * my) / (count - 1);
                total += ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
                ++windows;
            }
        }
    }
    return { psnr, ssim: windows ? total / windows : 1 };
}

// The same pixels: the same alpha, and the same colors where they show (a canvas keeps no color
// under alpha 0).
function samePixels(a, b) {
    if (a.width !== b.width || a.height !== b.height) return false;
    for (let i = 0; i < a.width * a.height; ++i) {
        const alpha = a.alpha ? a.alpha[i] : 255;
        if ((b.alpha ? b.alpha[i] : 255) !== alpha) return false;
        if (alpha !== 0 && [0, 1, 2].some((k) => a.rgb[3 * i + k] !== b.rgb[3 * i + k])) return false;
    }
    return true;
}

// ---- the cases: each picture in 16 0 with and without --refine and in 1 256, and the other
// controls once each

const cases = [
    { image: 'screen24.bmp', deliver: 'input', layout: '16 0', refine: true, dedupe: true, timed: true },
    { image: 'screen24.bmp', layout: '16 0', refine: false, dedupe: true },
    { image: 'screen24.bmp', layout: '1 256', refine: false, dedupe: false },
    { image: 'screen24.bmp', layout: '4 16', refine: false, dedupe: false, dither: 'ordered' },
    { image: 'screen24.bmp', layout: '17 16', refine: false, dedupe: false, invalid: true },
    { image: 'pixelart8.bmp', deliver: 'drop', layout: '16 0', refine: false, dedupe: true },
    { image: 'pixelart8.bmp', layout: '16 0', refine: true, dedupe: true },
    { image: 'pixelart8.bmp', layout: '1 256', refine: false, dedupe: false },
    { image: 'pixelart8.bmp', layout: '8 0', refine: true, dedupe: true, pick: [37, 21] },
    // PNG pictures with alpha, read by libpng in the module as in the program
    { image: 'sheet_pixelart.png', deliver: 'drop', layout: '16 0', refine: true, dedupe: true },
    { image: 'sheet_photo.png', deliver: 'input', layout: '16 0', refine: false, dedupe: true },
    { image: 'sheet_photo.png', layout: '4 16', refine: true, dedupe: false },
    { image: 'photo512.bmp', deliver: 'input', layout: '16 0', refine: true, dedupe: false, timed: true },
    { image: 'photo512.bmp', layout: '16 0', refine: false, dedupe: false },
    { image: 'photo512.bmp', layout: '1 256', refine: false, dedupe: false },
    // more distinct tiles than a map addresses: the command line writes no raw files, the page
    // says why and offers the preview
    { image: 'photo512.bmp', layout: '16 0', refine: true, dedupe: true, refused: true },
    { image: 'photo512.bmp', layout: '16 0', refine: false, dedupe: true, maxTiles: 1024, dither: 'none' },
    // other consoles, through the page's console selector
    { image: 'screen24.bmp', deliver: 'drop', layout: '8 0', refine: true, dedupe: false, target: 'snes' },
    { image: 'pixelart8.bmp', deliver: 'input', layout: '4 0', refine: false, dedupe: true, target: 'md' },
    { image: 'pixelart8.bmp', layout: '8 4', refine: true, dedupe: true, target: 'gbc' },
];

// The consoles whose data has an assembly form beside C.
const assemblyTargets = [undefined, 'gba', 'nds'];

function expectedArgs(c, picture) {
    const [palCnt, palSize] = c.layout.split(' ');
    const flags = [];
    if (c.refine) flags.push('--refine');
    if (c.dither && c.dither !== 'diffusion') flags.push('--dither=' + c.dither);
    if (c.pick) {
        const at = 3 * (c.pick[1] * picture.width + c.pick[0]);
        flags.push('--transparent=' + [...picture.rgb.subarray(at, at + 3)].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase());
    }
    if (c.maxTiles) flags.push('--max-tiles=' + c.maxTiles);
    if (c.target) flags.push('--target=' + c.target);
    return [...flags, palCnt, palSize];
}

// ---- driving the page

// The page's state once the request after `doneBefore` has ended.
async function waitForResult(page, doneBefore) {
    await page.waitForFunction(
        (before) => ['ready', 'failed'].includes(document.body.dataset.state) && document.body.dataset.done !== before,
        doneBefore, { timeout: 60000 });
    return page.evaluate(() => ({ ...document.body.dataset, messages: document.getElementById('messages').textContent }));
}

async function deliver(page, c) {
    const file = path.join(images, c.image);
    if (c.deliver === 'input') return page.setInputFiles('#file', file);
    // through the drop handler, as a file dragged onto the page
    const transfer = await page.evaluateHandle(({ name, base64 }) => {
        const bytes = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
        const data = new DataTransfer();
        data.items.add(new File([bytes], name, { type: name.endsWith('.png') ? 'image/png' : 'image/bmp' }));
        return data;
    }, { name: c.image, base64: fs.readFileSync(file).toString('base64') });
    await page.dispatchEvent('body', 'dragover', { dataTransfer: transfer });
    await page.dispatchEvent('body', 'drop', { dataTransfer: transfer });
}

async function setOptions(page, c) {
    const preset = await page.locator(`#layout option[value="${c.layout}"]`).count();
    if (preset) {
        await page.selectOption('#layout', c.layout);
    } else {
        const [count, size] = c.layout.split(' ');
        await page.fill('#pal-cnt', count);
        await page.fill('#pal-size', size);
    }
    await page.setChecked('#refine', c.refine);
    await page.selectOption('#dither', c.dither || 'diffusion');
    await page.setChecked('#dedupe', c.dedupe);
    if (c.maxTiles) await page.fill('#max-tiles', String(c.maxTiles));
    await page.setChecked('#budget', Boolean(c.maxTiles));
    if (!c.pick) await page.check('input[name=transparency][value=alpha]');
    await page.selectOption('#target', c.target || '');
}

// Clicks the picture at pixel (x, y) in the page's picking mode.
async function pickColor(page, [x, y]) {
    await page.selectOption('#view', 'side');
    await page.click('#pick');
    const box = await page.locator('#before').boundingBox();
    const size = await page.evaluate(() => [document.getElementById('before').width, document.getElementById('before').height]);
    await page.mouse.click(box.x + ((x + 0.5) * box.width) / size[0], box.y + ((y + 0.5) * box.height) / size[1]);
    await page.selectOption('#view', 'wipe');
}

async function canvasPixels(page, id) {
    const { width, height, base64 } = await page.evaluate((id) => {
        const canvas = document.getElementById(id);
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return { width: canvas.width, height: canvas.height, base64: btoa(text) };
    }, id);
    const rgba = Buffer.from(base64, 'base64');
    const rgb = new Uint8Array(width * height * 3), alpha = new Uint8Array(width * height);
    for (let i = 0; i < width * height; ++i) {
        rgb.set(rgba.subarray(4 * i, 4 * i + 3), 3 * i);
        alpha[i] = rgba[4 * i + 3];
    }
    return { width, height, rgb, alpha };
}

async function downloadFile(page, selector, folder) {
    const [download] = await Promise.all([
        page.waitForEvent('download', { timeout: 30000 }).catch(async () => {
            const said = await page.evaluate(() => document.getElementById('messages').textContent);
            throw new Error(`no download from ${selector}: ${said}`);
        }),
        page.click(selector),
    ]);
    const file = path.join(folder, download.suggestedFilename());
    await download.saveAs(file);
    // Chromium drops a download link clicked within about 50 ms of the last download's start.
    await page.waitForTimeout(150);
    return file;
}

// ---- the run

async function main() {
    // The native program is built by this project, not a tool to install: without it the test fails.
    if (!vardel || !fs.existsSync(vardel)) {
        console.log(`FAILED: ${vardel} is missing; build the program first (cmake --build build), or configure with -DVARDEL_CLI=PATH`);
        process.exit(1);
    }
    const named = process.env.VARDEL_CHROMIUM;
    if (named && !fs.existsSync(named)) skip(`no chromium: VARDEL_CHROMIUM names ${named}, which is missing`);
    const browserPath = named || onPath('chromium') || onPath('chromium-browser') || onPath('google-chrome');
    if (!browserPath) skip("no chromium: install Debian's chromium (scripts/setup.sh --web) or name one in VARDEL_CHROMIUM");
    let playwright;
    try {
        playwright = createRequire(path.join(driver, 'package.json'))('playwright-core');
    } catch (e) {
        if (!onPath('npm')) skip('no npm: playwright-core cannot be installed into ' + driver);
        throw new Error('no playwright-core in ' + driver + ' (the test setup installs it): ' + e.message);
    }

    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        const file = path.join(site, path.normalize(name === '/' ? '/index.html' : name));
        fs.readFile(file, (error, data) => {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
            response.end(data);
        });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vardel-page-'));
    const browser = await playwright.chromium.launch({
        executablePath: browserPath,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
    const failures = [];
    const times = [];
    let failedCases = 0;
    try {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
        const page = await context.newPage();
        const errors = [];
        page.on("pageerror", (e) => errors.push(e.message));
        if (process.env.VARDEL_PAGE_DEBUG) page.on("console", (m) => console.log("console:", m.text()));
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.waitForFunction(() => document.body.dataset.state === 'empty', null, { timeout: 30000 });
        let done;
        for (const [number, c] of cases.entries()) {
            const name = `${c.image} ${c.target ? '--target=' + c.target + ' ' : ''}${c.refine ? '--refine ' : ''}${c.dither ? '--dither=' + c.dither + ' ' : ''}` +
                `${c.maxTiles ? '--max-tiles=' + c.maxTiles + ' ' : ''}${c.pick ? '--transparent ' : ''}${c.layout} (${c.dedupe ? '-d' : '-r'})`;
            const failedBefore = failures.length;
            const fail = (what) => {
                failures.push(`${name}: ${what}`);
                console.log(`FAILED: ${name}: ${what}`);
            };
            const folder = path.join(work, String(number));
            fs.mkdirSync(folder, { recursive: true });
            const picture = readPicture(path.join(images, c.image), folder);
            const caseStarted = Date.now();
            let started = Date.now();
            if (c.deliver) {
                await setOptions(page, c);
                started = Date.now();
                await deliver(page, c);
            } else {
                await setOptions(page, c);
                if (c.pick) await pickColor(page, c.pick);
            }
            const state = await waitForResult(page, done);
            done = state.done;
            if (number === 0 && option('screenshot')) await page.screenshot({ path: option('screenshot') });
            if (c.timed) times.push(`${name}: shown ${Date.now() - started} ms after the picture was given (the page counts ${state.shownMs} ms)`);

            const args = expectedArgs(c, picture);
            if (state.args !== JSON.stringify(args)) fail(`the page ran ${state.args}, not ${JSON.stringify(args)}`);
            if (c.invalid) {
                // the command line's message, and nothing to download
                let said = '';
                try {
                    execFileSync(vardel, [...args, path.join(images, c.image), path.join(work, 'refused')]);
                } catch (e) {
                    said = e.stdout.toString().trim();
                }
                if (!said || state.state !== 'failed' || !state.messages.includes(said)) {
                    fail(`the page says "${state.messages}" (${state.state}) where the command line says "${said}"`);
                }
                if (!(await page.locator('#zip').isDisabled())) fail('the downloads are offered');
                console.log(`${name}: refused as by the command line: ${said}`);
                if (failures.length > failedBefore) ++failedCases;
                continue;
            }
            if (state.state !== 'ready') throw new Error(`${name}: the page failed: ${state.messages}`);
            const cli = path.join(folder, 'cli');
            const got = path.join(folder, 'page');
            fs.mkdirSync(cli, { recursive: true });
            fs.mkdirSync(got, { recursive: true });
            const out = c.image.replace(/\.(bmp|png)$/, '');
            const input = path.join(images, c.image);
            const mode = c.dedupe ? '-d' : '-r';
            let refusal = null;
            const formats = [[], [mode], [mode, '--format=c']];
            if (assemblyTargets.includes(c.target)) formats.push([mode, '--format=asm']);
            for (const extra of formats) {
                try {
                    execFileSync(vardel, [...extra, ...args, input, path.join(cli, out)]);
                } catch (e) {
                    if (extra.length === 0 || !c.refused) throw e;
                    refusal = e.stdout.toString().trim();
                }
            }
            if (Boolean(refusal) !== Boolean(c.refused)) fail('the command line wrote other files than expected');
            if (refusal && (state.raw !== 'refused' || !state.messages.includes(refusal))) {
                fail(`the page says "${state.messages}" where the command line says "${refusal}"`);
            }

            // All the files as a zip, and the first time for each picture one by one too: each
            // as the command line writes it, the PNG with the preview's pixels and colors.
            const raw = c.target === 'gbc' ? ['gfx', 'map', 'atr', 'pal'] : ['gfx', 'map', 'pal'];
            const sourceKinds = assemblyTargets.includes(c.target) ? ['c', 's', 'h'] : ['c', 'h'];
            const kinds = c.refused ? ['png', 'bmp'] : ['png', 'bmp', ...raw, ...sourceKinds];
            const zip = await downloadFile(page, '#zip', folder);
            const unzipped = path.join(folder, 'zip');
            fs.mkdirSync(unzipped);
            try {
                execFileSync('python3', [path.join(here, 'check_files.py'), 'unzip', zip, unzipped, ...kinds.map((k) => `${out}.${k}`)]);
            } catch (e) {
                fail('the zip: ' + (e.stdout || e.message));
            }
            const sources = [unzipped];
            if (c.deliver) {
                for (const kind of kinds) {
                    const file = await downloadFile(page, `#downloads [data-file=${kind}]`, got);
                    if (path.basename(file) !== `${out}.${kind}`) fail(`the ${kind} download is named ${path.basename(file)}`);
                }
                sources.push(got);
            }
            for (const from of sources) {
                for (const kind of kinds.slice(1)) {
                    const file = path.join(from, `${out}.${kind}`);
                    if (fs.existsSync(file) && !fs.readFileSync(file).equals(fs.readFileSync(path.join(cli, `${out}.${kind}`)))) {
                        fail(`${out}.${kind} (${path.basename(from)}) differs from the command line's`);
                    }
                }
                try {
                    execFileSync('python3', [path.join(here, 'check_files.py'), 'png', path.join(from, out + '.png'), path.join(cli, out + '.bmp')]);
                } catch (e) {
                    fail(`the preview PNG (${path.basename(from)}): ` + (e.stdout || e.message));
                }
            }

            // the pictures it shows, and what it says of them
            const preview = readBitmap(fs.readFileSync(path.join(cli, out + '.bmp')));
            const gba = showsBackdrop(c.target) ? shownOnGba(preview, Number(args.at(-1)))
                : { width: preview.width, height: preview.height, rgb: Uint8Array.from([...preview.indices].flatMap((i) => preview.colors[i])) };
            if (!samePixels(await canvasPixels(page, 'after'), gba)) fail('the shown picture is not what the GBA shows of the preview');
            const source = cropToTiles(picture);
            if (!samePixels(await canvasPixels(page, 'before'), source)) fail('the picture is not drawn as it is');
            const key = args.find((a) => a.startsWith('--transparent='));
            const clear = source.alpha.map((a) => (a < 128 ? 1 : 0));
            if (key) {
                const rgb = [0, 2, 4].map((k) => parseInt(key.slice(14 + k, 16 + k), 16));
                clear.forEach((_, i) => (clear[i] |= rgb.every((v, k) => source.rgb[3 * i + k] === v) ? 1 : 0));
            }
            const q = measure(source, gba, clear, consoleBits[c.target || 'gba']);
            const text = await page.evaluate(() => [document.getElementById('psnr').textContent, document.getElementById('ssim').textContent]);
            const psnr = text[0].startsWith('exact') ? Infinity : parseFloat(text[0]);
            if (!(psnr === q.psnr || Math.abs(psnr - q.psnr) < 0.006)) fail(`PSNR ${text[0]}, measured ${q.psnr.toFixed(3)}`);
            if (!(Math.abs(parseFloat(text[1]) - q.ssim) < 0.00006)) fail(`SSIM ${text[1]}, measured ${q.ssim.toFixed(5)}`);
            const slots = Number(args.at(-1)) === 0 ? 16 : Number(args.at(-1));
            const tileBytes = c.target === 'gbc' ? 16 : c.target === 'snes' && slots <= 4 ? 16
                : slots <= 16 || ['pce', 'wsc', 'md'].includes(c.target) ? 32 : 64;
            const tiles = refusal ? Number(/(\d+) distinct tiles/.exec(refusal)[1])
                : fs.statSync(path.join(cli, out + '.gfx')).size / tileBytes;
            if (state.tiles !== String(tiles)) fail(`${state.tiles} tiles, the command line's .gfx holds ${tiles}`);
            console.log(`${name}: PSNR ${text[0]}, SSIM ${text[1]}, ${tiles} tiles: ${failures.length > failedBefore ? 'FAILED' : 'as the command line'} (${Date.now() - caseStarted} ms)`);
            if (failures.length > failedBefore) ++failedCases;

        }
        // The module's help names --target and its consoles: the page offers them all.
        const offered = await page.evaluate(() => [...document.querySelectorAll('#target option')].map((o) => o.value));
        if (!(await page.locator('#target-row').isVisible()) || offered.join() !== ',snes,gbc,pce,wsc,nds,md') {
            failures.push(`the console selector offers ${JSON.stringify(offered)}`);
        }
        console.log(`the console selector: ${offered.join(' ')}`);

        if (errors.length) failures.push('errors on the page: ' + errors.join('; '));
    } finally {
        await browser.close();
        server.close();
        fs.rmSync(work, { recursive: true, force: true });
    }
    for (const t of times) console.log(t);
    if (option('times')) fs.writeFileSync(option('times'), times.join('\n') + '\n');
    for (const f of failures) console.log('FAILED: ' + f);
    console.log(`${cases.length - failedCases} passed, ${failedCases} failed`);
    process.exit(failures.length ? 1 : 0);
}

main().catch((e) => {
    console.error(e.stack || e.message);
    process.exit(1);
});
