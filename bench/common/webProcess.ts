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

/** PSS samples in MiB, `count` of them `everyMs` apart. */
export async function pssSamples(pid: number, count = 5, everyMs = 400): Promise<number[]> {
  const out: number[] = [];
  for (let i = 0; i < count; i++) {
    if (i > 0) await new Promise((r) => setTimeout(r, everyMs));
    out.push(memory(pid).pss);
  }
  return out;
}

/** "412–418 Mio" for a set of samples. */
export function range(samples: readonly number[]): string {
  const lo = Math.min(...samples);
  const hi = Math.max(...samples);
  return Math.round(lo) === Math.round(hi) ? `${lo.toFixed(0)} Mio` : `${lo.toFixed(0)}–${hi.toFixed(0)} Mio`;
}

export const median = (xs: readonly number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
