'use strict';
// The prebuilt binaries the package ships, and the check that `npm pack` runs first (prepack),
// so that no tarball without them is made by accident: each must exist and be a binary for its
// platform (ELF for the CPU, or a PE image for x64 Windows). `npm pack --dry-run` only reports.
const fs = require('node:fs');
const path = require('node:path');

const SHIPPED = ['linux-x64', 'linux-arm64', 'win32-x64'];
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
  if (size >= 64 && header.toString('latin1', 0, 2) === 'MZ') {
    const pe = header.readUInt32LE(0x3c);
    if (pe + 6 <= size && header.toString('latin1', pe, pe + 4) === 'PE\0\0') {
      const machine = header.readUInt16LE(pe + 4);
      return machine === 0x8664 ? 'win32-x64' : `a PE file for machine ${machine}`;
    }
  }
  return 'not a native binary';
}

// The problems with the prebuilds below `packageRoot`, one line each; empty when all are good.
function prebuildProblems(packageRoot) {
  const problems = [];
  for (const tag of SHIPPED) {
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

module.exports = { BINARY, SHIPPED, binaryKind, prebuildProblems };

if (require.main === module) {
  const problems = prebuildProblems(path.join(__dirname, '..'));
  const dryRun = process.env.npm_config_dry_run === 'true';
  if (problems.length) {
    for (const problem of problems) console.error(`quillbar-native: ${problem}`);
    if (!dryRun) {
      console.error('quillbar-native: refusing to pack without every prebuild; run `npm run make-prebuild` first');
      process.exit(1);
    }
  }
}
