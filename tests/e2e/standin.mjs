import crypto from "node:crypto";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { repo, START_BOUND_MS, waitFor } from "./harness.mjs";

// The SQL Server stand-in as a child process, with a random password; its certificates come from
// make-test-ca.sh in `tlsDir`, whose CA the program must trust.
export class StandIn {
  // `options`: further options of the stand-in as a list (such as ["--seed", file]), or
  // { seed }: T-SQL run once into the new database (for example db/demo-seed.sql).
  constructor(tlsDir, options = []) {
    this.tlsDir = tlsDir;
    this.args = Array.isArray(options) ? options : [];
    this.seed = Array.isArray(options) ? null : (options.seed ?? null);
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-e2e-sql-"));
    this.password = crypto.randomBytes(12).toString("hex");
    this.child = null;
    this.log = "";
  }

  async start() {
    if (this.child) return;
    if (!this.tlsDir) throw new Error("BRYL_E2E_TLS_DIR is not set: run these tests through scripts/suites/window-database");
    const passwordFile = path.join(this.folder, "password");
    fs.writeFileSync(passwordFile, this.password, { mode: 0o600 });
    const portFile = path.join(this.folder, "port");
    const controlFile = path.join(this.folder, "control");
    this.child = spawn(
      "python3",
      [
        path.join(repo, "tests", "standins", "sqlserver", "sqlserver_standin.py"),
        "--db", path.join(this.folder, "bryl.sqlite"),
        "--user", "station",
        "--password-file", passwordFile,
        "--tls-dir", this.tlsDir,
        "--port-file", portFile,
        "--control-port-file", controlFile,
        ...this.args,
        ...(this.seed ? ["--seed", this.seed] : []),
      ],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
    this.child.stderr.on("data", (d) => (this.log += d));
    await waitFor(`the SQL Server stand-in (${this.log})`, () => fs.existsSync(portFile) && fs.existsSync(controlFile), START_BOUND_MS);
    this.port = Number(fs.readFileSync(portFile, "utf8"));
    this.controlPort = Number(fs.readFileSync(controlFile, "utf8"));
  }

  // One control command; resolves with its "OK ..." answer line.
  control(command) {
    return new Promise((resolve, reject) => {
      let answer = "";
      const socket = net.connect(this.controlPort, "127.0.0.1", () => socket.write(`${command}\n`));
      socket.setEncoding("utf8");
      socket.on("data", (d) => {
        answer += d;
        if (!answer.includes("\n")) return;
        socket.end();
        const line = answer.split("\n")[0];
        if (line.startsWith("OK")) resolve(line);
        else reject(new Error(`stand-in ${command}: ${line}`));
      });
      socket.on("error", reject);
    });
  }

  // Rows of one query on the stand-in's own database file (SQLite), as arrays.
  sqlite(query) {
    const script = "import json,sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.create_collation(\"TDS_CI\", lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower())); print(json.dumps(c.execute(sys.argv[2]).fetchall()))";
    return JSON.parse(execFileSync("python3", ["-c", script, path.join(this.folder, "bryl.sqlite"), query], { encoding: "utf8" }));
  }

  detail() {
    return { server: "localhost", port: this.port, user: "station", pass: this.password, database: "BRYL" };
  }

  end() {
    if (this.child && this.child.exitCode === null) this.child.kill("SIGTERM");
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}
