import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, normalize, relative, sep } from "node:path";
import { describe, expect, it } from "vitest";
import * as events from "../shell/events";

const root = join(__dirname, "..");

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) ? [relative(root, path).split(sep).join("/")] : [];
  });
}

const read = (file: string) => readFileSync(join(root, file), "utf8");

// The page's own modules a file imports or re-exports from, as paths under src/.
function localImports(file: string, known: Set<string>): string[] {
  const found: string[] = [];
  for (const match of read(file).matchAll(/(?:^|\n)\s*(?:import|export)\s[^;]*?from\s+["'](\.[^"']+)["']/g)) {
    const base = normalize(join(dirname(file), match[1])).split(sep).join("/");
    const target = [`${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((name) => known.has(name));
    if (target) found.push(target);
  }
  return found;
}

// Each import cycle once, as the files along it.
function importCycles(files: string[]): string[][] {
  const known = new Set(files);
  const edges = new Map(files.map((file) => [file, localImports(file, known)]));
  const done = new Set<string>();
  const cycles: string[][] = [];
  const walk = (file: string, path: string[]) => {
    const at = path.indexOf(file);
    if (at >= 0) return void cycles.push(path.slice(at));
    if (done.has(file)) return;
    for (const next of edges.get(file) ?? []) walk(next, [...path, file]);
    done.add(file);
  };
  for (const file of files) walk(file, []);
  return cycles;
}

// New pages copy what they find; these keep the one way of reaching the back end in place.
describe("page layout", () => {
  it("calls commands only through src/commands", () => {
    const direct = sources(root).filter(
      (file) => !file.startsWith("commands/") && !file.startsWith("shell/") && !file.endsWith(".test.ts") && !file.endsWith(".test.tsx"),
    );
    expect(direct.filter((file) => /(?<![.\w])invoke\s*[<(]/.test(read(file)))).toEqual([]);
  });

  it("names events only in shell/events.ts", () => {
    const names = Object.values(events);
    const literal = (file: string) => names.some((name) => read(file).includes(`"${name}"`) || read(file).includes(`'${name}'`));
    expect(sources(root).filter((file) => file !== "shell/events.ts" && literal(file))).toEqual([]);
  });

  it("has no import cycle", () => {
    const modules = sources(root).filter((file) => !/\.test\.tsx?$/.test(file));
    expect(importCycles(modules)).toEqual([]);
  });
});
