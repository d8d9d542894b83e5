#!/usr/bin/env python3
"""Runs one command list through the Linux and the Windows command driver (the Windows one under
wine), each in a fresh program folder, and compares the answers line by line. The commands need
no device. Commands whose answers differ by design are checked against the Windows edition's
fixed answers instead. Prints "ok - ..." or "not ok - ..." per command; exits 1 when any differs."""
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

linux_driver, wine, windows_driver = sys.argv[1], sys.argv[2], sys.argv[3]

SAME = [
    "get_app_version",
    "no_such_command",
    "get_db_config",
    "check_db_status",
    "get_keyence_config",
    "is_keyence_configured",
    "is_keyence_connected",
    "get_records_path_config",
    "get_scanned_warn_sound",
    "get_scanned_warn_criteria",
    'check_file_operation_is_open {"fileName":"Record_2025_03_07.csv"}',
    'check_file_barcode_is_open {"fileName":"Barcode_Record_2025_03_07.csv"}',
    "check_file_operation_is_open {}",
    'check_file_operation_is_open {"fileName":"../x.csv"}',
    "read_log_file",
    "read_tb_mater_data",
    "read_tb_barcode_matrix",
    "get_work_week",
    "check_db_status not-json",
]

# Linux's set-up answers, and Windows' own fixed ones.
WINDOWS_FIXED = {
    "get_platform_info": {"ok": {"os": "windows", "bartender_supported": True}},
    "get_serial_access_status": None,
    "get_keyence_network_status": None,
    "get_linux_share_status": None,
    "unmap_linux_share": {"err": "This setup is only available on Linux."},
    "grant_serial_access": {"err": "This setup is only available on Linux."},
    'remove_keyence_netplan': {"err": "This setup is only available on Linux."},
}


def run(argv, folder, windows, commands):
    program = Path(folder) / "bryl"
    program.write_text("")
    env = dict(os.environ)
    shown = ("Z:" + folder.replace("/", "\\")) if windows else folder
    sep = "\\" if windows else "/"
    env["APPIMAGE"] = shown + sep + "bryl"
    env["LOCALAPPDATA"] = shown + sep + "local"
    env["COMPUTERNAME"] = "PC1"
    text = "\n".join(commands) + "\n"
    done = subprocess.run(argv + ["--stdin"], input=text.encode(), capture_output=True, timeout=240,
                          env=env)
    lines = [l.rstrip("\r") for l in done.stdout.decode("utf-8", "replace").splitlines()]
    return [normalized(json.loads(l), shown, windows) for l in lines if l.strip()]


def normalized(value, shown, windows):
    """The program folder as <folder>, and Windows paths with slashes, so that both compare."""
    if isinstance(value, str):
        value = value.replace(shown, "<folder>")
        return value.replace("\\", "/") if windows else value
    if isinstance(value, list):
        return [normalized(v, shown, windows) for v in value]
    if isinstance(value, dict):
        # Wine names the PC after the host whatever COMPUTERNAME says.
        return {k: "<pc>" if k == "pc_name" else normalized(v, shown, windows)
                for k, v in value.items()}
    return value


def answers(records):
    """The records grouped per command: its events, then its answer."""
    out, current = [], []
    for record in records:
        current.append(record)
        if isinstance(record, dict) and ("ok" in record or "err" in record):
            out.append(current)
            current = []
    return out


with tempfile.TemporaryDirectory() as linux_folder, tempfile.TemporaryDirectory() as win_folder:
    linux = answers(run([linux_driver], linux_folder, False, SAME))
    windows = answers(run([wine, windows_driver], win_folder, True, SAME + list(WINDOWS_FIXED)))

bad = 0
for i, command in enumerate(SAME):
    a = linux[i] if i < len(linux) else ["(no answer)"]
    b = windows[i] if i < len(windows) else ["(no answer)"]
    if a == b:
        print(f"ok - both drivers: {command}")
    else:
        print(f"not ok - both drivers: {command}\n  linux:   {a}\n  windows: {b}")
        bad += 1

for j, (command, expected) in enumerate(WINDOWS_FIXED.items()):
    i = len(SAME) + j
    got = windows[i][-1] if i < len(windows) else None
    if expected is None:
        good = got is not None and "ok" in got and got["ok"].get("supported") is False
    else:
        good = got == expected
    print(f"{'ok' if good else 'not ok'} - windows fixed answer: {command}" +
          ("" if good else f"\n  got: {got}"))
    bad += 0 if good else 1

sys.exit(1 if bad else 0)
