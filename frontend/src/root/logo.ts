// The product name in dark-blue lower-case letters, 32 x 32 with alpha.
export const LOGO_DATA_URI =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAW0lEQVR42mNgGAWjYBSMglEwmIC4ash/EB4wu0YdMGgcgI7xacSmFpdHCKoZNA4gRiO+6BoZDiCnPBk5DiAmUQ9uB5CSDala1wy4A6hdzBKTZYenA0bBKCAFAAD6Nv+dcIlSygAAAABJRU5ErkJggg==";
