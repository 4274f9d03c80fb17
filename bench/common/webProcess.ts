// The web process of a program started by the benchmarks (its HOME is the program's private
// home) and what it holds: its memory read from /proc, sampled a few times because its
// figures move with what else runs on the machine.
import { readdirSync, readFileSync } from "node:fs";

/** Pids of the web processes whose HOME is `home`. */
export function webProcesses(home: string): number[] {
  const found: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (!readFileSync(`/proc/${name}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      if (readFileSync(`/proc/${name}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) found.push(Number(name));
    } catch {
      // gone meanwhile, or not ours
    }
  }
  return found;
}

/** The web process of the program whose private home is `home`. */
export function webProcess(home: string): number | null {
  return webProcesses(home)[0] ?? null;
}

/** Resident and proportional set sizes of a process, in MiB. */
export function memory(pid: number): { rss: number; pss: number } {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (key: string) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? NaN);
  return { rss: kb("Rss") / 1024, pss: kb("Pss") / 1024 };
}

/** Samples of a process's PSS and RSS, in MiB. */
export interface Samples {
  pss: number[];
  rss: number[];
}

/** `count` samples of PSS and RSS, `everyMs` apart. */
export async function samples(pid: number, count = 5, everyMs = 400): Promise<Samples> {
  const out: Samples = { pss: [], rss: [] };
  for (let i = 0; i < count; i++) {
    if (i > 0) await new Promise((r) => setTimeout(r, everyMs));
    const m = memory(pid);
    out.pss.push(m.pss);
    out.rss.push(m.rss);
  }
  return out;
}

/** "PSS 412–418 Mio, RSS 530 Mio". */
export const shown = (s: Samples) => `PSS ${range(s.pss)}, RSS ${range(s.rss)}`;

/** Medians of PSS and RSS, "PSS 415 / RSS 530". */
export const medians = (s: Samples) => `${median(s.pss).toFixed(0)}/${median(s.rss).toFixed(0)}`;

/** Variables given to every program a benchmark measures: BENCH_ENV, "NAME=value" separated
 *  by spaces (for example WEBKIT_DISABLE_COMPOSITING_MODE=1). */
export function benchEnv(): Record<string, string> {
  const pairs = (process.env.BENCH_ENV ?? "").split(" ").filter((e) => e.includes("="));
  return Object.fromEntries(pairs.map((e) => [e.slice(0, e.indexOf("=")), e.slice(e.indexOf("=") + 1)]));
}

/** "412–418 Mio" for a set of samples. */
export function range(samples: readonly number[]): string {
  const lo = Math.min(...samples);
  const hi = Math.max(...samples);
  return Math.round(lo) === Math.round(hi) ? `${lo.toFixed(0)} Mio` : `${lo.toFixed(0)}–${hi.toFixed(0)} Mio`;
}

export const median = (xs: readonly number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
