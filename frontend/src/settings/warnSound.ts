import type { ScannedWarnSound } from "../commands/settings";
import { convertFileSrc } from "../shell/core";

export const defaultWarnOrder = [
  "invalid_character",
  "duplicate_qr_code",
  "angle_failed",
  "digits_exceed",
  "exposure_time_failed",
  "barcode_validation",
] as const;

export const warnCriterionLabels: Record<string, string> = {
  invalid_character: "Invalid Character",
  duplicate_qr_code: "Duplicate QR Code",
  angle_failed: "Angle Failed",
  digits_exceed: "Digits Exceed",
  exposure_time_failed: "Exposure Time Failed",
  barcode_validation: "Barcode Validation",
};

export const warnSoundPresets = ["triple_beep", "double_beep", "alarm", "chime", "low_buzz", "none", "custom"] as const;

export const warnSoundLabels: Record<string, string> = {
  triple_beep: "Triple Beep",
  double_beep: "Double Beep",
  alarm: "Alarm",
  chime: "Chime",
  low_buzz: "Low Buzz",
  none: "None (silent)",
  custom: "Custom file",
};

export const defaultWarnSound: ScannedWarnSound = { preset: "triple_beep", custom_path: "" };

export const alwaysSoundingStatuses = ["Angle is failed", "Duplicate QR Code"];

export const isAlwaysSoundingStatus = (status: string) => alwaysSoundingStatuses.includes(status);

export function normalizePlcAlert(plcAlert: unknown): Record<string, boolean> {
  const given = plcAlert && typeof plcAlert === "object" ? (plcAlert as Record<string, unknown>) : {};
  return Object.fromEntries(defaultWarnOrder.map((name) => [name, given[name] === true]));
}

type Tone = [frequency: number, start: number, duration: number];

const toneTable: Record<string, { wave: OscillatorType; gain: number; tones: Tone[] }> = {
  triple_beep: { wave: "square", gain: 0.2, tones: [[880, 0, 0.12], [880, 0.18, 0.12], [660, 0.36, 0.2]] },
  double_beep: { wave: "square", gain: 0.2, tones: [[880, 0, 0.14], [660, 0.22, 0.18]] },
  alarm: { wave: "square", gain: 0.2, tones: [[1000, 0, 0.1], [700, 0.12, 0.1], [1000, 0.24, 0.1], [700, 0.36, 0.14]] },
  chime: { wave: "sine", gain: 0.18, tones: [[523, 0, 0.16], [659, 0.14, 0.16], [784, 0.28, 0.22]] },
  low_buzz: { wave: "sawtooth", gain: 0.25, tones: [[220, 0, 0.32]] },
};

let currentWarnSound: ScannedWarnSound = { ...defaultWarnSound };
let audioContext: AudioContext | null = null;

export function setCurrentWarnSound(sound: ScannedWarnSound): void {
  currentWarnSound = { ...sound };
}

function getAudioContext(): AudioContext | null {
  const Ctor =
    window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  if (!Ctor) return null;
  if (!audioContext || audioContext.state === "closed") audioContext = new Ctor();
  return audioContext;
}

async function playTones(preset: string): Promise<void> {
  const entry = toneTable[preset];
  if (!entry) return;
  const context = getAudioContext();
  if (!context) return;
  if (context.state === "suspended") await context.resume();
  const now = context.currentTime;
  for (const [frequency, offset, duration] of entry.tones) {
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = entry.wave;
    oscillator.frequency.value = frequency;
    oscillator.connect(gain);
    gain.connect(context.destination);
    const start = now + offset;
    gain.gain.setValueAtTime(entry.gain, start);
    gain.gain.exponentialRampToValueAtTime(0.01, start + duration);
    oscillator.start(start);
    oscillator.stop(start + duration);
  }
}

// Never fails towards the caller: a warning sound must not break a scan.
export async function playWarningSound(sound: ScannedWarnSound): Promise<void> {
  try {
    if (sound.preset === "none") return;
    if (sound.preset === "custom") {
      const path = (sound.custom_path ?? "").trim();
      if (path === "") return;
      await new Audio(convertFileSrc(path)).play();
      return;
    }
    await playTones(sound.preset);
  } catch {
    // Dropped without a message.
  }
}

export const playCurrentWarningSound = () => playWarningSound(currentWarnSound);
