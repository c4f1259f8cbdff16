// node reader_times.mjs ORACLE_DIR READER RUNS FILE...: the read time of one independent
// reader (READER as dwginfo.mjs names it) on each file, in one process: one JSON line per
// file with the median of RUNS reads after one warm-up, as `dwginfo.mjs --time` takes it,
// and whether the reader reads the file whole (its "ok"). Used by read_vs_readers.py.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [oracle, reader, runsText, ...files] = process.argv.slice(2);
const runs = parseInt(runsText, 10);
const lib = await import(pathToFileURL(path.join(oracle, 'lib', `${reader}-reader.mjs`)).href);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };
const load = (fresh) => (reader === 'libredwg' ? lib.loadLibredwg(fresh) : lib.loadLibdxfrw());

for (const file of files) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const out = { file };
  try {
    // A module of its own for each file, made outside the clock; after a trap one for each
    // run (the reader corrupts its state on some files).
    let m = await load(true);
    let fresh = false;
    const once = async () => {
      for (let attempt = 0; attempt < 2; attempt++) {
        try {
          if (fresh) m = await load(true);
          return lib.timeOnce(m, bytes).readMs;
        } catch (e) {
          if (fresh || reader !== 'libredwg') throw e;
          fresh = true;
        }
      }
    };
    await once();
    const times = [];
    for (let i = 0; i < runs; i++) times.push(await once());
    out.readMs = median(times);
    out.ok = Boolean(lib.describe(await load(true), bytes, {}).ok);
  } catch (e) {
    out.error = `${e.name}: ${e.message}`;
    out.ok = false;
  }
  process.stdout.write(JSON.stringify(out) + '\n');
}
