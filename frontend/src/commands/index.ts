// The page reaches the back end's commands only through these modules: one per subsystem, one
// function per command, named as the command in camel case (`get_db_config` is `getDbConfig`).
// A function takes the command's arguments as one object with the command's own keys (nothing
// when it has none) and resolves with the answer or rejects with the error text, as `invoke`
// does; the types beside it are the shapes of both. A new command goes into its subsystem's
// module, a new subsystem gets a module and a line here. Event names live in shell/events.ts.
export * as app from "./app";
export * as db from "./db";
export * as labels from "./labels";
export * as plc from "./plc";
export * as prepare from "./prepare";
export * as records from "./records";
export * as scanner from "./scanner";
export * as settings from "./settings";
export * as share from "./share";
export * as station from "./station";
export * as steps from "./steps";
export * as update from "./update";
