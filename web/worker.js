// The converter's worker: the WebAssembly module and its files in memory, one run at a time, so
// that the page stays responsive. The page sends the picture once and then a request for each
// change of the options; a request that a newer one overtook is left undone.
'use strict';
importScripts('vardel.js');

let vardel = null; // the module, once made
let picturePath = null; // the picture in the module's files
// The requests not yet taken, in order. Pictures and sources are all kept; of conversions only
// the newest, since each is for the options as they are then.
const queue = [];
let working = false;

function overtaken() {
    return queue.some((m) => m.type === 'convert' || m.type === 'picture');
}

function call(name, types, args) {
    const status = vardel.ccall(name, 'number', types, args);
    return { status, messages: vardel.ccall('vardel_web_messages', 'string', [], []) };
}

// The command line's run with `args`; the files it wrote, taken out of the module's files.
function run(args) {
    const { status, messages } = call('vardel_web_run', ['string'], [args.join('\n')]);
    const files = {};
    for (const name of vardel.FS.readdir('/out')) {
        if (name === '.' || name === '..') continue;
        files[name] = vardel.FS.readFile('/out/' + name);
        vardel.FS.unlink('/out/' + name);
    }
    return { status, messages, files };
}

function argsFor(request, mode, extra = []) {
    const { flags, palCnt, palSize, outName } = request;
    return [...mode, ...extra, ...flags, String(palCnt), String(palSize), picturePath, '/out/' + outName];
}

// What the GBA shows of the preview, measured against the picture.
function measure(request, preview) {
    vardel.FS.writeFile('/work/preview.bmp', preview);
    const key = request.transparent ? parseInt(request.transparent, 16) : -1;
    const { status, messages } = call('vardel_web_measure', ['string', 'string', 'number', 'number', 'string'],
        [picturePath, '/work/preview.bmp', request.palSize, key, request.target || '']);
    vardel.FS.unlink('/work/preview.bmp');
    if (status !== 0) return null;
    const values = {};
    for (const line of messages.trim().split('\n')) {
        const [name, value] = line.split(' ');
        values[name] = Number(value);
    }
    return values;
}

function post(message, files) {
    self.postMessage(message, Object.values(files || {}).map((bytes) => bytes.buffer));
}

function takePicture({ name, bytes }) {
    picturePath = '/in/' + name;
    for (const old of vardel.FS.readdir('/in')) if (old !== '.' && old !== '..') vardel.FS.unlink('/in/' + old);
    vardel.FS.writeFile(picturePath, new Uint8Array(bytes));
    const { status, messages } = call('vardel_web_read_picture', ['string', 'string'], [picturePath, '/work/picture.rgba']);
    if (status !== 0) {
        self.postMessage({ type: 'picture', ok: false, messages });
        return;
    }
    const data = vardel.FS.readFile('/work/picture.rgba');
    vardel.FS.unlink('/work/picture.rgba');
    const view = new DataView(data.buffer, data.byteOffset, 8);
    const rgba = data.slice(8);
    self.postMessage({ type: 'picture', ok: true, messages, width: view.getUint32(0, true),
        height: view.getUint32(4, true), rgba }, [rgba.buffer]);
}

// The preview first, measured, so that the page shows it as soon as it can; then the raw files,
// unless a newer request came meanwhile.
function convert(request) {
    let start = performance.now();
    self.postMessage({ type: 'step', id: request.id, step: 'converting' });
    const preview = run(argsFor(request, []));
    const bmp = preview.files[request.outName + '.bmp'];
    // The command line takes an option it does not know for an option letter, and then writes
    // nothing.
    const ok = preview.status === 0 && Boolean(bmp);
    const messages = ok || preview.status !== 0 ? preview.messages
        : preview.messages + '\nThe converter wrote no preview: it does not take ' + request.flags.join(' ');
    const quality = ok ? measure(request, bmp) : null;
    post({ type: 'preview', id: request.id, ok, messages, files: preview.files, quality,
        ms: performance.now() - start }, preview.files);
    if (!ok || overtaken()) return;
    start = performance.now();
    self.postMessage({ type: 'step', id: request.id, step: 'tiles' });
    const raw = run(argsFor(request, [request.rawMode]));
    post({ type: 'raw', id: request.id, ok: raw.status === 0, messages: raw.messages, files: raw.files,
        ms: performance.now() - start }, raw.files);
}

function sources(request) {
    const made = run(argsFor(request, [request.rawMode], ['--format=' + request.format]));
    post({ type: 'sources', id: request.id, format: request.format, ok: made.status === 0,
        messages: made.messages, files: made.files }, made.files);
}

// One request at a time; a pause between two lets newer ones come in.
function work() {
    if (working || !vardel) return;
    working = true;
    const next = () => {
        const request = queue.shift();
        if (!request) {
            working = false;
            return;
        }
        if (request.type === 'picture') takePicture(request);
        else if (request.type === 'convert') convert(request);
        else if (request.type === 'sources') sources(request);
        setTimeout(next, 0);
    };
    next();
}

self.onmessage = async (event) => {
    const message = event.data;
    if (message.type === 'init') {
        vardel = await createVardel({
            // The page compiled the module once; every worker instantiates that.
            instantiateWasm: message.module
                ? (imports, done) => {
                    WebAssembly.instantiate(message.module, imports).then((instance) => done(instance, message.module));
                    return {};
                }
                : undefined,
            print: () => {},
            printErr: () => {},
        });
        for (const folder of ['/in', '/out', '/work']) vardel.FS.mkdir(folder);
        const help = call('vardel_web_run', ['string'], ['--help']);
        self.postMessage({ type: 'ready', help: help.messages });
        work();
        return;
    }
    if (message.type === 'convert') {
        for (let i = queue.length - 1; i >= 0; --i) if (queue[i].type === 'convert') queue.splice(i, 1);
    }
    queue.push(message);
    work();
};
