// Loopback test server for the game's hosted-database client. It speaks the
// REST interface of the hosted JSON database (paths ending in ".json";
// GET, PUT, POST, PATCH, DELETE; POST with "X-HTTP-Method-Override"; the
// queries orderBy, equalTo, startAt, endAt, limitToFirst, limitToLast; the
// server value {".sv":"timestamp"}). The data and the query semantics are
// those of the database SDK's own offline engine; this file adds what the
// REST interface does beyond it (400 for a filter without orderBy, error
// bodies for bad JSON and bad paths) and failure modes on purpose.
//
// Failure modes are chosen by the first path segment, so a test only picks
// another base address:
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
// header, body); DELETE /__log forgets them.
//
// Usage: node server.js [--port N] [--auth TOKEN]
// Prints "listening <port>" once ready; ends when its standard input closes
// (so a test that dies takes its server with it) or on SIGTERM.
'use strict';

const http = require('http');
const { initializeApp } = require('@firebase/app');
const fdb = require('@firebase/database');

const args = process.argv.slice(2);
function arg(name, def) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
}
const port = Number(arg('--port', '0'));
const authToken = arg('--auth', 'test-token');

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

async function operate(method, path, params, body) {
  const ref = catchSdk(() => (path ? fdb.ref(db, path) : fdb.ref(db)));
  switch (method) {
    case 'GET': {
      const q = buildQuery(ref, params);
      return readOnce(q || ref);
    }
    case 'PUT': {
      const value = parseBody(body);
      catchSdk(() => fdb.set(ref, value).catch(swallow));
      return readOnce(ref);
    }
    case 'POST': {
      const value = parseBody(body);
      let key;
      catchSdk(() => {
        const child = fdb.push(ref);
        key = child.key;
        fdb.set(child, value).catch(swallow);
      });
      return { name: key };
    }
    case 'PATCH': {
      const value = parseBody(body);
      if (value === null || typeof value !== 'object' || Array.isArray(value))
        throw new RestError(400, 'Invalid data; a PATCH needs a JSON object.');
      catchSdk(() => fdb.update(ref, value).catch(swallow));
      const out = {};
      for (const k of Object.keys(value)) out[k] = await readOnce(fdb.child(ref, k));
      return out;
    }
    case 'DELETE':
      catchSdk(() => fdb.remove(ref).catch(swallow));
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
  if (url.pathname === '/__log') {
    if (req.method === 'DELETE') log.length = 0;
    return send(res, 200, JSON.stringify(log));
  }
  log.push({ method: req.method, url: req.url, override: override || null, body });

  let segments = url.pathname.split('/').slice(1);
  let mode = '';
  if (segments.length && segments[0].startsWith('__')) mode = segments.shift();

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
    const value = await operate(method, path, url.searchParams, body);
    if (lose) return req.socket.destroy();
    return send(res, 200, JSON.stringify(value === undefined ? null : value));
  } catch (e) {
    const status = e instanceof RestError ? e.status : 500;
    return send(res, status, JSON.stringify({ error: String(e.message || e) }));
  }
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    handle(req, res, Buffer.concat(chunks).toString('utf8')).catch((e) => {
      if (!res.headersSent) send(res, 500, JSON.stringify({ error: String(e.message || e) }));
    });
  });
});

server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});

const stop = () => {
  server.close();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.stdin.on('end', stop);
process.stdin.on('error', stop);
process.stdin.resume();
