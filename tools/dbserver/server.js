// Our database server: it speaks the REST interface of the hosted JSON
// database the game's client speaks (paths ending in ".json"; GET, PUT,
// POST, PATCH, DELETE; POST with "X-HTTP-Method-Override"; the queries
// orderBy, equalTo, startAt, endAt, limitToFirst, limitToLast; the server
// values {".sv":"timestamp"} and {".sv":{"increment":n}}). The data and the
// query semantics are those of the database SDK's own offline engine; this
// file adds what the REST interface does beyond it (400 for a filter
// without orderBy, error bodies for bad JSON and bad paths).
//
// It runs in one of two ways:
//   node server.js --data DIR [--host H] [--port N] [--max-body BYTES]
//       the player's service (tools/services/serve.sh starts it): every
//       change is written to DIR before it is answered (a journal of the
//       changes, folded into a snapshot written atomically), and read back
//       at the next start, so a kill loses nothing that was answered;
//       listens on 127.0.0.1 unless --host says otherwise; refuses request
//       bodies over --max-body (1 MiB) with 413.
//   node server.js --test [--port N] [--auth TOKEN] [--data DIR]
//       for the tests: the same, kept in memory unless --data is given,
//       with the failure modes below and the request log.
//
// Failure modes (only with --test), chosen by the first path segment, so a
// test only picks another base address:
//   /__drop/...     the connection is closed without an answer
//   /__status401/.. 401 with a JSON error body
//   /__status500/.. 500 with a JSON error body
//   /__html/...     200 with an HTML page
//   /__null/...     200 with the JSON null (an answer that holds nothing)
//   /__slow<ms>/... the normal answer after <ms> milliseconds
//   /__jitter<ms>/. each answer after 0..<ms> milliseconds (a fixed
//                   sequence), so answers overtake each other
//   /__lossy<n>/... every n-th request of this mode is carried out but its
//                   answer is lost (the connection closes), so the client
//                   sends again what the database already holds
//   /__auth/...     the normal answer only with auth=<the --auth token>, else 401
// GET /__log gives the requests seen so far (method, raw URL, override
// header, body; the last 10000); DELETE /__log forgets them.
//
// Prints "listening <port>" once ready; ends when its standard input closes
// (so a test that dies takes its server with it; the service runs with its
// input on /dev/null and --stay) or on SIGTERM or SIGINT.
'use strict';

const fs = require('fs');
const http = require('http');
const nodePath = require('path');
const { initializeApp } = require('@firebase/app');
const fdb = require('@firebase/database');

const args = process.argv.slice(2);
function arg(name, def) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
}
const testing = args.includes('--test');
const port = Number(arg('--port', '0'));
const host = arg('--host', '127.0.0.1');
const authToken = arg('--auth', 'test-token');
const dataDir = arg('--data', '');
const maxBody = Number(arg('--max-body', String(1 << 20)));
const parentPid = Number(arg('--parent', '0'));
const logLimit = 10000;

// The SDK's engine, never connected: the address is a closed loopback port
// and the database goes offline before its first use. Writing null at the
// root first makes the whole tree known, so every read answers at once
// from the local engine.
const app = initializeApp({ databaseURL: 'http://127.0.0.1:9/?ns=vellmoor-test', projectId: 'vellmoor-test' });
const db = fdb.getDatabase(app);
fdb.goOffline(db);
const swallow = () => {};
fdb.set(fdb.ref(db), null).catch(swallow);

const log = [];

// The state of the modes that count their requests.
const counters = new Map();
function tick(mode) {
  const n = (counters.get(mode) || 0) + 1;
  counters.set(mode, n);
  return n;
}

class RestError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function readOnce(q) {
  return new Promise((resolve, reject) => {
    fdb.onValue(q, (snap) => resolve(snap.val()), (err) => reject(err), { onlyOnce: true });
  });
}

function parseJsonParam(name, text) {
  try {
    return JSON.parse(text);
  } catch (e) {
    throw new RestError(400, `${name} must be a valid JSON value`);
  }
}

function buildQuery(ref, params) {
  const filters = ['equalTo', 'startAt', 'endAt', 'limitToFirst', 'limitToLast'];
  const has = (k) => params.has(k);
  if (!has('orderBy')) {
    if (filters.some(has)) throw new RestError(400, 'orderBy must be defined when other query parameters are defined');
    return null;
  }
  const orderBy = parseJsonParam('orderBy', params.get('orderBy'));
  if (typeof orderBy !== 'string') throw new RestError(400, 'orderBy must be a valid JSON encoded path');
  const cons = [];
  if (orderBy === '$key') cons.push(fdb.orderByKey());
  else if (orderBy === '$value') cons.push(fdb.orderByValue());
  else if (orderBy === '$priority') cons.push(fdb.orderByPriority());
  else cons.push(fdb.orderByChild(orderBy));
  for (const k of ['equalTo', 'startAt', 'endAt']) {
    if (!has(k)) continue;
    const v = parseJsonParam(k, params.get(k));
    if (v !== null && typeof v === 'object') throw new RestError(400, `${k} must be a string, number, boolean or null`);
    cons.push(fdb[k](v));
  }
  for (const k of ['limitToFirst', 'limitToLast']) {
    if (!has(k)) continue;
    const v = parseJsonParam(k, params.get(k));
    if (!Number.isInteger(v) || v <= 0) throw new RestError(400, `${k} must be a positive integer`);
    cons.push(fdb[k](v));
  }
  try {
    return fdb.query(ref, ...cons);
  } catch (e) {
    throw new RestError(400, String(e.message || e));
  }
}

function parseBody(body) {
  try {
    return JSON.parse(body);
  } catch (e) {
    throw new RestError(400, "Invalid data; couldn't parse JSON object, array, or value.");
  }
}

// A database path from the URL path: segments are split first, then
// percent-decoded, so an encoded "/" can never open another path.
function dbPath(segments) {
  const out = [];
  for (const raw of segments) {
    if (raw === '') continue;
    let seg;
    try {
      seg = decodeURIComponent(raw);
    } catch (e) {
      throw new RestError(400, 'Invalid path: bad percent-encoding');
    }
    if (/[.#$\[\]\/\x00-\x1f\x7f]/.test(seg)) throw new RestError(400, `Invalid path: key "${seg}" is not allowed`);
    out.push(seg);
  }
  return out.join('/');
}

function catchSdk(fn) {
  try {
    return fn();
  } catch (e) {
    throw new RestError(400, String(e.message || e));
  }
}

// ---- the data folder ------------------------------------------------------------
// DIR/db.json      {"seq": n, "data": the whole tree}, replaced atomically
//                  (a temporary file, synced, then a rename)
// DIR/db.journal   one line per change after the snapshot: {"seq", "op":
//                  "set" | "update" | "remove", "path", "value"}, the values
//                  as stored (server values already resolved)
// Each change is appended to the journal before its answer goes out (so a
// killed server loses nothing it answered; the journal is synced to the
// disk within 200 ms); a journal grown past 4 MiB is folded into the
// snapshot. At start the snapshot is read, the journal replayed and folded.
const store = { seq: 0, fd: -1, bytes: 0, unsynced: false };
const snapshotFile = dataDir ? nodePath.join(dataDir, 'db.json') : '';
const journalFile = dataDir ? nodePath.join(dataDir, 'db.journal') : '';
const journalLimit = 4 << 20;

function refOf(p) {
  return p ? fdb.ref(db, p) : fdb.ref(db);
}

function replay(op, p, value) {
  const ref = refOf(p);
  if (op === 'set') fdb.set(ref, value).catch(swallow);
  else if (op === 'update') fdb.update(ref, value).catch(swallow);
  else if (op === 'remove') fdb.remove(ref).catch(swallow);
  else throw new Error(`unknown change "${op}"`);
}

function syncFolder() {
  try {
    const fd = fs.openSync(dataDir, 'r');
    fs.fsyncSync(fd);
    fs.closeSync(fd);
  } catch (e) {
    // Some file systems cannot sync a folder; the rename stands all the same.
  }
}

async function foldJournal() {
  const data = await readOnce(fdb.ref(db));
  const tmp = snapshotFile + '.tmp';
  const fd = fs.openSync(tmp, 'w', 0o600);
  try {
    fs.writeSync(fd, JSON.stringify({ seq: store.seq, data }));
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  fs.renameSync(tmp, snapshotFile);
  syncFolder();
  if (store.fd >= 0) fs.ftruncateSync(store.fd, 0);
  else fs.writeFileSync(journalFile, '', { mode: 0o600 });
  store.bytes = 0;
}

async function openStore() {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  try {
    fs.unlinkSync(snapshotFile + '.tmp');  // a fold cut short
  } catch (e) {}
  if (fs.existsSync(snapshotFile)) {
    let snap;
    try {
      snap = JSON.parse(fs.readFileSync(snapshotFile, 'utf8'));
    } catch (e) {
      throw new Error(`${snapshotFile} cannot be read (${e.message}); move it away to start with an empty database`);
    }
    store.seq = Number(snap.seq) || 0;
    fdb.set(fdb.ref(db), snap.data === undefined ? null : snap.data).catch(swallow);
  }
  let replayed = 0;
  if (fs.existsSync(journalFile)) {
    const lines = fs.readFileSync(journalFile, 'utf8').split('\n');
    for (let i = 0; i < lines.length; ++i) {
      if (lines[i] === '') continue;
      let c;
      try {
        c = JSON.parse(lines[i]);
      } catch (e) {
        // Only the last line can be cut short by a kill; its change was never answered.
        if (lines.slice(i + 1).some((l) => l !== ''))
          throw new Error(`${journalFile} line ${i + 1} cannot be read; the journal is damaged`);
        process.stderr.write(`database: the last line of the journal was cut short and is dropped\n`);
        break;
      }
      if (!(c.seq > store.seq)) continue;  // already in the snapshot
      replay(c.op, c.path, c.value);
      store.seq = c.seq;
      ++replayed;
    }
  }
  await foldJournal();
  store.fd = fs.openSync(journalFile, 'a', 0o600);
  setInterval(() => {
    if (!store.unsynced) return;
    store.unsynced = false;
    fs.fdatasyncSync(store.fd);
  }, 200).unref();
  process.stderr.write(`database: data in ${dataDir} (${replayed} changes of the journal replayed)\n`);
}

// Records one change before it is answered.
async function journal(op, p, value) {
  if (store.fd < 0) return;
  const line = JSON.stringify({ seq: store.seq + 1, op, path: p, value: value === undefined ? null : value }) + '\n';
  try {
    fs.writeSync(store.fd, line);
  } catch (e) {
    process.stderr.write(`database: a change could not be stored: ${e.message}\n`);
    throw new RestError(500, 'the change could not be stored');
  }
  ++store.seq;
  store.bytes += line.length;
  store.unsynced = true;
  if (store.bytes > journalLimit) await foldJournal();
}

// One operation at a time, so the journal holds the changes in the order
// they were made.
let turn = Promise.resolve();
function exclusive(fn) {
  const run = turn.then(fn, fn);
  turn = run.catch(swallow);
  return run;
}

async function operate(method, path, params, body) {
  const ref = catchSdk(() => refOf(path));
  switch (method) {
    case 'GET': {
      const q = buildQuery(ref, params);
      return readOnce(q || ref);
    }
    case 'PUT': {
      const value = parseBody(body);
      catchSdk(() => fdb.set(ref, value).catch(swallow));
      const stored = await readOnce(ref);
      await journal('set', path, stored);
      return stored;
    }
    case 'POST': {
      const value = parseBody(body);
      let child;
      catchSdk(() => {
        child = fdb.push(ref);
        fdb.set(child, value).catch(swallow);
      });
      await journal('set', path ? `${path}/${child.key}` : child.key, await readOnce(child));
      return { name: child.key };
    }
    case 'PATCH': {
      const value = parseBody(body);
      if (value === null || typeof value !== 'object' || Array.isArray(value))
        throw new RestError(400, 'Invalid data; a PATCH needs a JSON object.');
      catchSdk(() => fdb.update(ref, value).catch(swallow));
      const out = {};
      for (const k of Object.keys(value)) out[k] = await readOnce(fdb.child(ref, k));
      await journal('update', path, out);
      return out;
    }
    case 'DELETE':
      catchSdk(() => fdb.remove(ref).catch(swallow));
      await journal('remove', path, null);
      return null;
    default:
      throw new RestError(405, `Method ${method} not allowed`);
  }
}

function send(res, status, text, type) {
  res.writeHead(status, { 'Content-Type': type || 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

async function handle(req, res, body) {
  const url = new URL(req.url, 'http://127.0.0.1');
  const override = req.headers['x-http-method-override'];
  let segments = url.pathname.split('/').slice(1);
  let mode = '';
  if (testing) {
    if (url.pathname === '/__log') {
      if (req.method === 'DELETE') log.length = 0;
      return send(res, 200, JSON.stringify(log));
    }
    log.push({ method: req.method, url: req.url, override: override || null, body });
    if (log.length > logLimit) log.splice(0, log.length - logLimit);
    if (segments.length && segments[0].startsWith('__')) mode = segments.shift();
  }

  if (mode === '__drop') return req.socket.destroy();
  if (mode === '__status401') return send(res, 401, JSON.stringify({ error: 'Permission denied' }));
  if (mode === '__status500') return send(res, 500, JSON.stringify({ error: 'Internal server error' }));
  if (mode === '__html') return send(res, 200, '<!DOCTYPE html><html><body><h1>Maintenance</h1></body></html>', 'text/html');
  if (mode === '__null') return send(res, 200, 'null');
  if (mode.startsWith('__slow')) await new Promise((r) => setTimeout(r, Number(mode.slice(6)) || 1000));
  if (mode.startsWith('__jitter')) {
    const max = Number(mode.slice(8)) || 50;
    const n = tick(mode);
    await new Promise((r) => setTimeout(r, ((n * 7919) % 101) / 100 * max));
  }
  const lose = mode.startsWith('__lossy') && tick(mode) % (Number(mode.slice(7)) || 3) === 0;
  if (mode === '__auth' && url.searchParams.get('auth') !== authToken)
    return send(res, 401, JSON.stringify({ error: 'Permission denied' }));

  try {
    const last = segments.length ? segments[segments.length - 1] : '';
    if (!last.endsWith('.json')) throw new RestError(404, 'Not found: paths end in .json');
    segments[segments.length - 1] = last.slice(0, -5);
    const path = dbPath(segments);
    let method = req.method;
    if (method === 'POST' && override) method = String(override).toUpperCase();
    const value = await exclusive(() => operate(method, path, url.searchParams, body));
    if (lose) return req.socket.destroy();
    return send(res, 200, JSON.stringify(value === undefined ? null : value));
  } catch (e) {
    const status = e instanceof RestError ? e.status : 500;
    return send(res, status, JSON.stringify({ error: String(e.message || e) }));
  }
}

const tooLarge = JSON.stringify({ error: `Request too large: at most ${maxBody} bytes` });

// A body over the bound is read to its end and then refused with 413, so
// the client, still sending, gets the answer and not a reset; one many
// times over the bound is cut off at once.
const server = http.createServer((req, res) => {
  const chunks = [];
  let size = 0, tooBig = false;
  const refuse = () => {
    res.setHeader('Connection', 'close');
    send(res, 413, tooLarge);
  };
  if (Number(req.headers['content-length'] || 0) > 8 * maxBody) {
    refuse();
    res.on('finish', () => req.destroy());
    return;
  }
  req.on('data', (c) => {
    size += c.length;
    if (size > 8 * maxBody) return req.destroy();
    if (size > maxBody) tooBig = true;
    else chunks.push(c);
  });
  req.on('end', () => {
    if (tooBig) return refuse();
    handle(req, res, Buffer.concat(chunks).toString('utf8')).catch((e) => {
      if (!res.headersSent) send(res, 500, JSON.stringify({ error: String(e.message || e) }));
    });
  });
});
server.maxConnections = 512;

const stop = () => {
  server.close();
  if (store.fd >= 0) {
    try {
      fs.fdatasyncSync(store.fd);
    } catch (e) {}
  }
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
if (testing) {
  // A test that dies takes its server with it.
  process.stdin.on('end', stop);
  process.stdin.on('error', stop);
  process.stdin.resume();
}
if (parentPid > 0)
  setInterval(() => {
    try {
      process.kill(parentPid, 0);
    } catch (e) {
      stop();
    }
  }, 500).unref();

(async () => {
  if (dataDir) await openStore();
  server.listen(port, host, () => {
    process.stdout.write(`listening ${server.address().port}\n`);
  });
  server.on('error', (e) => {
    process.stderr.write(`database: cannot listen on ${host}:${port}: ${e.message}\n`);
    process.exit(1);
  });
})().catch((e) => {
  process.stderr.write(`database: ${e.message}\n`);
  process.exit(1);
});
