'use strict';
// The prebuilt binaries the package ships, and the check that `npm pack` runs first (prepack),
// so that no tarball without them is made by accident: each must exist and be a binary for its
// platform (ELF for the CPU, a PE image for x64 Windows, a Mach-O file for the Mac's CPU), and
// no other platform's folder may be there. `npm pack --dry-run` only reports.
const fs = require('node:fs');
const path = require('node:path');

// The prebuilds made and tested on a Linux x64 machine (natively, or cross-built and run under an
// emulator); a package packed there holds these.
const SHIPPED = ['linux-x64', 'linux-arm64', 'win32-x64'];
// The prebuilds that only the release workflow makes, each on its own platform's runner: nothing
// on a Linux machine can load them, so they are packed only where they were built and tested.
const RELEASE_ONLY = ['darwin-arm64', 'darwin-x64'];
const RELEASED = [...SHIPPED, ...RELEASE_ONLY];
const BINARY = 'quillbar_native.node';

// What a file's header says it is, as a prebuild tag, or a description of what it is not.
function binaryKind(file) {
  const header = Buffer.alloc(512);
  const fd = fs.openSync(file, 'r');
  let size;
  try {
    size = fs.readSync(fd, header, 0, header.length, 0);
  } finally {
    fs.closeSync(fd);
  }
  if (size >= 20 && header.readUInt32BE(0) === 0x7f454c46) {
    const machine = header.readUInt16LE(18);
    return { 0x3e: 'linux-x64', 0xb7: 'linux-arm64' }[machine] ?? `an ELF file for machine ${machine}`;
  }
  // A 64-bit Mach-O file, little-endian as on both Mac CPUs; a universal file is not shipped.
  if (size >= 8 && header.readUInt32LE(0) === 0xfeedfacf) {
    const cpu = header.readUInt32LE(4);
    return { 0x01000007: 'darwin-x64', 0x0100000c: 'darwin-arm64' }[cpu] ?? `a Mach-O file for CPU ${cpu}`;
  }
  if (size >= 64 && header.toString('latin1', 0, 2) === 'MZ') {
    const pe = header.readUInt32LE(0x3c);
    if (pe + 6 <= size && header.toString('latin1', pe, pe + 4) === 'PE\0\0') {
      const machine = header.readUInt16LE(pe + 4);
      return machine === 0x8664 ? 'win32-x64' : `a PE file for machine ${machine}`;
    }
  }
  return 'not a native binary';
}

// The problems with the prebuilds below `packageRoot`, one line each; empty when exactly the
// platforms `tags` are there and each holds its own binary.
function prebuildProblems(packageRoot, tags = SHIPPED) {
  const problems = [];
  const folder = path.join(packageRoot, 'prebuilds');
  const present = fs.existsSync(folder) ? fs.readdirSync(folder) : [];
  for (const stray of present.filter((name) => !tags.includes(name))) {
    problems.push(`prebuilds/${stray} is not a platform this package is packed with (${tags.join(', ')})`);
  }
  for (const tag of tags) {
    const file = path.join(packageRoot, 'prebuilds', tag, BINARY);
    if (!fs.existsSync(file)) {
      problems.push(`prebuilds/${tag}/${BINARY} is missing`);
      continue;
    }
    const kind = binaryKind(file);
    if (kind !== tag) problems.push(`prebuilds/${tag}/${BINARY} is ${kind}, not a ${tag} binary`);
  }
  return problems;
}

// The platforms a pack asks for: those made here, or with QUILLBAR_PACK_RELEASE=1 (set by the
// release workflow, which gathers the binaries from every platform's runner) all of them.
const packedTags = (env = process.env) => (env.QUILLBAR_PACK_RELEASE === '1' ? RELEASED : SHIPPED);

module.exports = { BINARY, SHIPPED, RELEASE_ONLY, RELEASED, binaryKind, packedTags, prebuildProblems };

if (require.main === module) {
  const tags = packedTags();
  const problems = prebuildProblems(path.join(__dirname, '..'), tags);
  const dryRun = process.env.npm_config_dry_run === 'true';
  if (problems.length) {
    for (const problem of problems) console.error(`quillbar-native: ${problem}`);
    if (!dryRun) {
      console.error(`quillbar-native: refusing to pack unless prebuilds/ holds exactly ${tags.join(', ')}; ` +
        'run `npm run make-prebuild` first');
      process.exit(1);
    }
  }
}
