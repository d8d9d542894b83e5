import { invoke } from "../shell/core";

export const isKeyenceConnected = (): Promise<boolean> => invoke("is_keyence_connected");
