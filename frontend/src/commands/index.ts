// The page's only door to the back end's commands: one module per subsystem, one function per
// command, named as the command in camel case (`get_db_config` is `getDbConfig`). A function
// takes the command's arguments as one object with the command's own keys (none when it has
// none) and resolves with its answer or rejects with its error text, both as `invoke` does. The
// types beside it are the shapes of those arguments and answers. A new command goes into its
// subsystem's module; a new subsystem gets a module here and a line below.
export * as app from "./app";
export * as db from "./db";
export * as plc from "./plc";
export * as records from "./records";
export * as scanner from "./scanner";
export * as settings from "./settings";
export * as share from "./share";
export * as station from "./station";
export * as update from "./update";
