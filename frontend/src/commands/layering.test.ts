import { readdirSync, readFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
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
});
