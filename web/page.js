// The page: the options as the command line's arguments, the conversion in a worker, and what it
// gives drawn beside the picture, measured, and offered for download.
import { readIndexedBitmap, writeIndexedPng, writeZip } from './files.js';

const $ = (id) => document.getElementById(id);

// Consoles that --target may name, offered where the module's help mentions them.
const knownTargets = ['gba', 'snes', 'gbc', 'pce', 'wsc', 'nds', 'md'];

// What the page needs to know of a console: the tile numbers its map reaches, and the bytes of
// a tile for a palette of `slots` colors. The GBA and the DS draw no pixel of slot 0 (the
// backdrop shows there); the other consoles' previews show what they show already.
const consoleTiles = { '': 1024, gba: 1024, nds: 1024, snes: 1024, gbc: 512, pce: 2048, wsc: 1024, md: 2048 };
function tileBytes(target, slots) {
    if (target === 'gbc') return 16;
    if (target === 'snes') return slots <= 4 ? 16 : slots <= 16 ? 32 : 64;
    if (['pce', 'wsc', 'md'].includes(target)) return 32;
    return slots <= 16 ? 32 : 64;
}
function showsBackdrop(target) {
    return ['', 'gba', 'nds'].includes(target || '');
}

// A request that runs longer than this when a newer one comes is abandoned with its worker: a run
// cannot be stopped halfway, but a worker can, and a new one starts from the compiled module.
const abandonAfterMs = 300;
// The progress shows from this long on.
const progressAfterMs = 500;

const page = {
    module: null, // the compiled WebAssembly module, for every worker
    worker: null,
    ready: false,
    picture: null, // {name, outName, bytes, width, height, rgba}
    requested: 0, // the number of the newest request
    running: null, // {id, since}: the request the worker is on
    latest: null, // the newest request as sent
    result: null, // what the newest finished request gave
    sources: {}, // format: files, for result
    picking: false,
};

// The page's state, for the progress and for anyone watching (the test): loading, empty, busy,
// ready or failed.
function setState(state) {
    document.body.dataset.state = state;
    showProgress();
}

// The progress of a run that takes long, with its time so far.
function showProgress() {
    const busy = document.body.dataset.state === 'busy' && page.latest;
    const ms = busy ? performance.now() - page.latest.since : 0;
    $('progress').hidden = !(busy && ms > progressAfterMs);
    if (!$('progress').hidden) $('progress').dataset.seconds = (ms / 1000).toFixed(1) + ' s';
}

// ---- the options, as the command line takes them

function readOptions() {
    const transparent = document.querySelector('input[name=transparency]:checked').value === 'color'
        ? $('transparent').value.trim().toUpperCase() : '';
    return {
        palCnt: Number($('pal-cnt').value),
        palSize: Number($('pal-size').value),
        refine: $('refine').checked,
        dither: $('dither').value,
        transparent: /^[0-9A-F]{6}$/.test(transparent) ? transparent : '',
        rawMode: $('dedupe').checked ? '-d' : '-r',
        maxTiles: $('budget').checked ? Number($('max-tiles').value) : 0,
        target: $('target-row').hidden ? '' : $('target').value,
    };
}

// The long options, in the order the page always gives them.
function flagsFor(o) {
    const flags = [];
    if (o.refine) flags.push('--refine');
    if (o.dither !== 'diffusion') flags.push('--dither=' + o.dither);
    if (o.transparent) flags.push('--transparent=' + o.transparent);
    if (o.maxTiles) flags.push('--max-tiles=' + o.maxTiles);
    if (o.target) flags.push('--target=' + o.target);
    return flags;
}

// A name for the outputs: the picture's, made safe for a file name (and a C identifier follows
// from it as the command line makes one).
function outNameFor(fileName) {
    const base = fileName.replace(/\.[^.]*$/, '').replace(/[^A-Za-z0-9_.-]/g, '_');
    return base || 'picture';
}

function commandLine(request, mode) {
    const quote = (a) => (/^[A-Za-z0-9_.,=\/-]+$/.test(a) ? a : `'${a.replace(/'/g, `'\\''`)}'`);
    return ['vardel', ...mode, ...request.flags, request.palCnt, request.palSize,
        page.picture.name, request.outName].map(String).map(quote).join(' ');
}

// ---- the worker

async function compileModule() {
    try {
        return await WebAssembly.compileStreaming(fetch('vardel.wasm'));
    } catch {
        // a server that does not call it application/wasm
        const response = await fetch('vardel.wasm');
        return WebAssembly.compile(await response.arrayBuffer());
    }
}

function startWorker() {
    // Sources asked of the worker that goes are asked again of the next one.
    for (const [id, waiter] of Object.entries(sourceWaiters)) {
        delete sourceWaiters[id];
        waiter.reject(new Error('The converter was restarted: ask again'));
    }
    page.sources = {};
    const worker = new Worker('worker.js');
    page.worker = worker;
    page.ready = false;
    page.running = null;
    worker.onmessage = (event) => onWorkerMessage(worker, event.data);
    worker.onerror = (event) => showFailure('The converter stopped: ' + (event.message || 'an error'));
    worker.postMessage({ type: 'init', module: page.module });
    if (!page.picture) return;
    worker.postMessage({ type: 'picture', name: page.picture.name, bytes: page.picture.bytes.slice() });
    if (page.latest) send(page.latest);
    else requestConversion();
}

function send(request) {
    page.running = page.running || { id: request.id, since: performance.now() };
    page.worker.postMessage(request);
}

// A new conversion for the options as they are now. A worker busy for long on an older one is
// replaced: a run cannot be stopped halfway, but a worker can.
function requestConversion(since = performance.now()) {
    if (!page.picture) return;
    const o = readOptions();
    const request = {
        type: 'convert', id: ++page.requested, since, flags: flagsFor(o), palCnt: o.palCnt,
        palSize: o.palSize, transparent: o.transparent, rawMode: o.rawMode, target: o.target,
        outName: page.picture.outName,
    };
    page.latest = request;
    setState('busy');
    // A run is abandoned once it has taken long, or at once where the last one took long.
    const long = page.running && (performance.now() - page.running.since > abandonAfterMs ||
        (page.result && page.result.convertMs > abandonAfterMs));
    if (long) {
        page.worker.terminate();
        startWorker();
        return;
    }
    send(request);
}

function onWorkerMessage(worker, m) {
    if (worker !== page.worker) return;
    if (m.type === 'ready') {
        page.ready = true;
        offerTargets(m.help);
        if (!page.picture) setState('empty');
        return;
    }
    if (m.type === 'picture') return takePicture(m);
    if (m.type === 'step') {
        page.running = { id: m.id, since: page.running && page.running.id === m.id ? page.running.since : performance.now() };
        $('progress-text').textContent = m.step === 'tiles' ? 'Counting the tiles' : 'Converting';
        return;
    }
    if (m.type === 'sources') return takeSources(m);
    if (m.id !== page.latest.id) return; // overtaken: the newer one follows
    if (m.type === 'preview') return takePreview(m);
    if (m.type === 'raw') return takeRaw(m);
}

// ---- results

function takePicture(m) {
    if (!m.ok) {
        page.picture = null;
        page.running = null;
        setState('failed');
        showMessages(m.messages, true);
        return;
    }
    Object.assign(page.picture, { width: m.width, height: m.height, rgba: m.rgba });
    const canvas = $('before');
    canvas.width = m.width;
    canvas.height = m.height;
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(m.rgba.buffer), m.width, m.height), 0, 0);
    $('empty').hidden = true;
    $('stage').hidden = false;
    $('size').textContent = `${m.width}×${m.height} pixels, ${m.width / 8}×${m.height / 8} tiles`;
    layOut();
}

function takePreview(m) {
    const request = page.latest;
    page.sources = {};
    if (!m.ok) {
        page.running = null;
        page.result = null;
        $('downloads').disabled = true;
        showMessages(m.messages, true);
        finish(request, 'failed');
        return;
    }
    const bmp = m.files[request.outName + '.bmp'];
    const preview = readIndexedBitmap(bmp);
    page.result = { request, bmp, preview, raw: null, quality: m.quality, messages: m.messages };
    drawShown(preview, request.palSize, request.target);
    showQuality(m.quality);
    drawPalettes(preview, request.palCnt, request.palSize);
    showMessages(m.messages, false);
    const shownMs = performance.now() - request.since;
    page.result.shownMs = shownMs;
    page.result.convertMs = m.ms;
    $('time').textContent = `shown in ${Math.round(shownMs)} ms (converted in ${Math.round(m.ms)} ms)`;
    $('command').textContent = 'The same as: ' + commandLine(request, []);
    document.body.dataset.shown = String(request.id);
    document.body.dataset.shownMs = String(Math.round(shownMs));
}

// The end of the newest request: what it ran, for anyone watching (the test), and the state.
function finish(request, state) {
    document.body.dataset.args = JSON.stringify([...request.flags, String(request.palCnt), String(request.palSize)]);
    document.body.dataset.done = String(request.id);
    setState(state);
}

// The raw files' run: the tile count from its .gfx, or from its message where the tiles do not
// fit a GBA map, which leaves the preview to download but no raw files.
function takeRaw(m) {
    page.running = null;
    const request = page.latest;
    if (!page.result) return;
    page.result.raw = m.ok ? m.files : null;
    let count = null;
    if (m.ok) {
        const gfx = m.files[request.outName + '.gfx'];
        count = gfx.length / tileBytes(request.target, request.palSize === 0 ? 16 : request.palSize);
    } else {
        const said = /(\d+) distinct tiles/.exec(m.messages);
        if (said) count = Number(said[1]);
        showMessages(page.result.messages + m.messages + (said ? '\nTry --max-tiles=1024.' : ''), true);
    }
    const limit = consoleTiles[request.target || ''];
    $('tiles').textContent = count === null ? '–'
        : `${count} of ${limit} ${request.rawMode === '-d' ? '(-d)' : '(-r, every tile)'}`;
    const bar = $('tile-bar');
    bar.classList.toggle('over', count > limit);
    bar.firstElementChild.style.width = Math.min(100, (100 * (count || 0)) / limit) + '%';
    $('downloads').disabled = false;
    const offered = m.ok ? fileKinds(page.result) : ['png', 'bmp'];
    for (const button of document.querySelectorAll('#downloads [data-file]')) {
        button.disabled = !offered.includes(button.dataset.file);
        button.hidden = m.ok && !offered.includes(button.dataset.file);
    }
    $('command').textContent = 'The same as: ' + commandLine(request, [request.rawMode]);
    document.body.dataset.tiles = count === null ? '' : String(count);
    document.body.dataset.raw = m.ok ? 'written' : 'refused';
    finish(request, 'ready');
}

function showMessages(text, failed) {
    const box = $('messages');
    box.textContent = (text || '').trim();
    box.classList.toggle('failed', failed);
}

function showFailure(text) {
    setState('failed');
    showMessages(text, true);
}

// The preview as the GBA shows it: slot 0 of every palette is not drawn, and the backdrop,
// entry 0 of the palette memory, shows there.
function shownColors(preview, palSize, target) {
    const slots = palSize === 0 ? 16 : palSize;
    if (!showsBackdrop(target)) return preview.colors;
    return preview.colors.map((c, i) => (i % slots === 0 ? preview.colors[0] : c));
}

function drawShown(preview, palSize, target) {
    const colors = shownColors(preview, palSize, target);
    const canvas = $('after');
    canvas.width = preview.width;
    canvas.height = preview.height;
    const image = new ImageData(preview.width, preview.height);
    for (let i = 0; i < preview.indices.length; ++i) {
        const c = colors[preview.indices[i]];
        image.data.set([c[0], c[1], c[2], 255], 4 * i);
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
    layOut();
}

function showQuality(q) {
    if (!q) {
        $('psnr').textContent = $('ssim').textContent = '–';
        return;
    }
    // The console's levels (5 bits on the GBA) taken as 8-bit ones, a peak of 255, over every
    // pixel of the whole tiles.
    const step = 1 << (8 - (q.bits || 5));
    const psnr = q.error === 0 ? Infinity : 10 * Math.log10((255 * 255 * 3 * q.pixels) / (step * step * q.error));
    $('psnr').textContent = q.error === 0 ? 'exact' : psnr.toFixed(2) + ' dB';
    $('ssim').textContent = q.similarity.toFixed(4);
    if (q.backdrop > 0) {
        $('psnr').textContent += ` (${q.backdrop} pixels of slot 0 show the backdrop)`;
    }
}

function hex(c) {
    return c.map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
}

function drawPalettes(preview, palCnt, palSize) {
    const slots = palSize === 0 ? 16 : palSize;
    const box = $('palettes');
    box.replaceChildren();
    for (let g = 0; g < palCnt; ++g) {
        const strip = document.createElement('div');
        strip.className = 'palette';
        const label = document.createElement('span');
        label.className = 'number';
        label.textContent = g;
        strip.append(label);
        for (let s = 0; s < slots; ++s) {
            const c = preview.colors[g * slots + s];
            const swatch = document.createElement('span');
            swatch.className = 'swatch';
            swatch.style.background = '#' + hex(c);
            const gba = (c[0] >> 3) | ((c[1] >> 3) << 5) | ((c[2] >> 3) << 10);
            swatch.title = `palette ${g}, slot ${s}: #${hex(c)}, GBA 0x${gba.toString(16).padStart(4, '0')}` +
                (s === 0 ? (g === 0 ? ' (the backdrop)' : ' (not drawn: the backdrop shows)') : '');
            if (s === 0) swatch.classList.add('slot0');
            strip.append(swatch);
        }
        box.append(strip);
    }
}

// ---- the view: zoom, wipe, side by side

function zoomFor(width) {
    const choice = $('zoom').value;
    if (choice !== 'fit') return Number(choice);
    const side = $('view').value === 'side' ? 2 : 1;
    const room = $('viewer').clientWidth / side - 16;
    const fit = room / width;
    return fit >= 1 ? Math.floor(fit) : fit;
}

function layOut() {
    const w = $('before').width || $('after').width;
    const h = $('before').height || $('after').height;
    if (!w) return;
    const z = zoomFor(w);
    for (const canvas of [$('before'), $('after')]) {
        canvas.style.width = w * z + 'px';
        canvas.style.height = h * z + 'px';
    }
    $('stage').className = $('view').value;
    $('legend').hidden = $('wipe').hidden = $('view').value !== 'wipe';
    wipe();
}

function wipe() {
    const share = Number($('wipe').value) / 1000;
    $('after').parentElement.style.clipPath = $('view').value === 'wipe' ? `inset(0 0 0 ${share * 100}%)` : '';
    $('wipe-line').style.left = share * 100 + '%';
}

function pixelAt(event) {
    const canvas = event.target.closest('figure')?.querySelector('canvas');
    if (!canvas || !page.picture || !page.picture.rgba) return null;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) / box.width) * canvas.width);
    const y = Math.floor(((event.clientY - box.top) / box.height) * canvas.height);
    if (x < 0 || y < 0 || x >= page.picture.width || y >= page.picture.height) return null;
    const at = 4 * (y * page.picture.width + x);
    return [...page.picture.rgba.subarray(at, at + 3)];
}

function setPicking(on) {
    page.picking = on;
    $('stage').classList.toggle('picking', on);
    $('pick').textContent = on ? 'Click a pixel of the picture' : 'Pick the color from the picture';
}

function showTransparentSwatch() {
    const value = $('transparent').value.trim();
    $('transparent-swatch').style.background = /^[0-9A-Fa-f]{6}$/.test(value) ? '#' + value : 'transparent';
}

// ---- the target selector, where the module has --target

function offerTargets(help) {
    const line = help.split('\n').find((l) => /^\s*--target\b/.test(l));
    if (!line) return;
    const named = knownTargets.filter((t) => new RegExp(`\\b${t}\\b`, 'i').test(line));
    const select = $('target');
    select.replaceChildren(new Option('GBA (as without --target)', ''));
    for (const t of named.filter((t) => t !== 'gba')) select.append(new Option(t.toUpperCase(), t));
    $('target-row').hidden = named.length === 0;
}

// ---- downloads

function saveFile(name, bytes, type = 'application/octet-stream') {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
}

const sourceWaiters = {};
function takeSources(m) {
    const waiter = sourceWaiters[m.id];
    delete sourceWaiters[m.id];
    if (!waiter) return;
    if (!m.ok) {
        showMessages(m.messages, true);
        waiter.reject(new Error(m.messages));
        return;
    }
    waiter.resolve(m.files);
}

// The C or assembly sources of the shown result, made once when first asked for.
function sourcesFor(format) {
    const result = page.result;
    if (!page.sources[format]) {
        const id = ++page.requested;
        page.sources[format] = new Promise((resolve, reject) => {
            sourceWaiters[id] = { resolve, reject };
        });
        page.worker.postMessage({ ...result.request, type: 'sources', id, format });
    }
    return page.sources[format];
}

// The consoles whose data has an assembly form beside C (the others' are refused --format=asm).
const assemblyTargets = ['', 'gba', 'nds'];

// The files a result offers: the preview always; the raw files (the Game Boy Color's attribute
// map too) and the sources where the raw run was not refused.
function fileKinds(r) {
    if (!r || !r.raw) return ['png', 'bmp'];
    const raw = ['gfx', 'map', 'atr', 'pal'].filter((k) => r.raw[`${r.request.outName}.${k}`]);
    const sources = assemblyTargets.includes(r.request.target) ? ['c', 's', 'h'] : ['c', 'h'];
    return ['png', 'bmp', ...raw, ...sources];
}

async function fileFor(kind) {
    const r = page.result;
    const name = r.request.outName;
    if (kind === 'png') return { name: name + '.png', bytes: await writeIndexedPng(r.preview), type: 'image/png' };
    if (kind === 'bmp') return { name: name + '.bmp', bytes: r.bmp, type: 'image/bmp' };
    if (['gfx', 'map', 'atr', 'pal'].includes(kind)) return { name: `${name}.${kind}`, bytes: r.raw[`${name}.${kind}`] };
    const files = await sourcesFor(kind === 's' ? 'asm' : 'c');
    return { name: `${name}.${kind}`, bytes: files[`${name}.${kind}`], type: 'text/plain' };
}

async function download(kind) {
    if (!fileKinds(page.result).includes(kind)) return;
    const file = await fileFor(kind);
    saveFile(file.name, file.bytes, file.type);
}

async function downloadZip() {
    if (!page.result) return;
    const files = [];
    for (const kind of fileKinds(page.result)) files.push(await fileFor(kind));
    saveFile(page.result.request.outName + '.zip', writeZip(files), 'application/zip');
}

// ---- the picture

async function choosePicture(file) {
    if (!file) return;
    const since = performance.now();
    setState('busy');
    const bytes = new Uint8Array(await file.arrayBuffer());
    page.picture = { name: file.name.replace(/[\/\n]/g, '_'), outName: outNameFor(file.name), bytes };
    page.result = null;
    $('file-name').textContent = file.name;
    $('downloads').disabled = true;
    if (!page.worker) return;
    page.worker.postMessage({ type: 'picture', name: page.picture.name, bytes: bytes.slice() });
    requestConversion(since);
}

// ---- wiring

function matchLayoutPreset() {
    const value = `${$('pal-cnt').value} ${$('pal-size').value}`;
    const preset = [...$('layout').options].find((o) => o.value === value);
    $('layout').value = preset ? value : 'custom';
}

let typing = null;
function onOptionsChanged(event) {
    const since = performance.now();
    if (!page.picture) return;
    setState('busy');
    clearTimeout(typing);
    // Numbers and colors being typed wait for a pause; everything else converts at once.
    const typed = event && event.type === 'input' && (event.target.type === 'number' || event.target.type === 'text');
    if (typed) typing = setTimeout(() => requestConversion(since), 250);
    else requestConversion(since);
}

function wire() {
    $('file').addEventListener('change', (e) => choosePicture(e.target.files[0]));
    const drop = document.body;
    drop.addEventListener('dragover', (e) => {
        e.preventDefault();
        $('drop').classList.add('hover');
    });
    drop.addEventListener('dragleave', () => $('drop').classList.remove('hover'));
    drop.addEventListener('drop', (e) => {
        e.preventDefault();
        $('drop').classList.remove('hover');
        choosePicture(e.dataTransfer.files[0]);
    });
    $('layout').addEventListener('change', (e) => {
        if (e.target.value === 'custom') return;
        const [count, size] = e.target.value.split(' ');
        $('pal-cnt').value = count;
        $('pal-size').value = size;
        onOptionsChanged(e);
    });
    for (const id of ['pal-cnt', 'pal-size']) {
        $(id).addEventListener('input', (e) => {
            matchLayoutPreset();
            onOptionsChanged(e);
        });
    }
    for (const id of ['refine', 'dither', 'dedupe', 'budget', 'target']) $(id).addEventListener('change', onOptionsChanged);
    $('max-tiles').addEventListener('input', (e) => {
        if ($('budget').checked) onOptionsChanged(e);
    });
    for (const radio of document.querySelectorAll('input[name=transparency]')) radio.addEventListener('change', onOptionsChanged);
    $('transparent').addEventListener('input', (e) => {
        showTransparentSwatch();
        document.querySelector('input[name=transparency][value=color]').checked = true;
        onOptionsChanged(e);
    });
    $('pick').addEventListener('click', () => setPicking(!page.picking));
    $('zoom').addEventListener('change', layOut);
    $('view').addEventListener('change', layOut);
    $('wipe').addEventListener('input', wipe);
    window.addEventListener('resize', layOut);

    // On the picture: a click picks the transparent color when asked to, a drag moves the wipe.
    const stage = $('stage');
    let dragging = false;
    const moveWipe = (e) => {
        const box = stage.getBoundingClientRect();
        $('wipe').value = Math.round(Math.min(1, Math.max(0, (e.clientX - box.left) / box.width)) * 1000);
        wipe();
    };
    stage.addEventListener('pointerdown', (e) => {
        if (page.picking) {
            const color = pixelAt(e);
            if (!color) return;
            $('transparent').value = hex(color);
            showTransparentSwatch();
            document.querySelector('input[name=transparency][value=color]').checked = true;
            setPicking(false);
            onOptionsChanged();
            return;
        }
        if ($('view').value !== 'wipe') return;
        dragging = true;
        stage.setPointerCapture(e.pointerId);
        moveWipe(e);
    });
    stage.addEventListener('pointermove', (e) => dragging && moveWipe(e));
    stage.addEventListener('pointerup', () => (dragging = false));

    for (const button of document.querySelectorAll('#downloads [data-file]')) {
        button.addEventListener('click', () => download(button.dataset.file).catch((e) => showFailure(e.message)));
    }
    $('zip').addEventListener('click', () => downloadZip().catch((e) => showFailure(e.message)));

    setInterval(showProgress, 100);
}

wire();
compileModule()
    .then((module) => {
        page.module = module;
        startWorker();
    })
    .catch((e) => showFailure('The converter could not be loaded: ' + e.message));
