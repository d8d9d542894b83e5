import fs from "node:fs";

// A process and every process below it, read from /proc: the shell's WebKit processes are its
// children, so a window's memory is the sum over this list.
export function descendants(root) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

// Ends a process and everything below it, the deepest first, so that no WebKit process is left
// behind to weigh on the next run.
export function killTree(root) {
  for (const pid of descendants(root).reverse()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
}
