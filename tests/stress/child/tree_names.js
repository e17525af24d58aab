'use strict';
// The names of the changing tree: a stable part that is never touched and a churn directory
// whose entries come and go, but only under these names. `allowedPaths` is every path a
// listing of the root can ever report; `stablePaths` those that it must always report.
const path = require('node:path');

const churnFiles = ['f0', 'f1', 'f2', 'f3', 'f4', 'f5'];
// Directories below churn; each may also be replaced by a file of the same name.
const churnDirs = ['d0', 'd1', 'd2', 'd3'];
const dirFiles = ['a0', 'a1', 'a2', 'a3'];
const subDir = 's';
const subFiles = ['g0', 'g1', 'g2'];
const subSubDir = 't';
const subSubFile = 'h0';
// A link in every churn directory back to churn itself: an ancestor, so never entered.
const upLink = 'up';
// churn/l0 -> d0 (a directory, a file or nothing) and churn/l1 -> f0.
const dirLink = 'l0';
const dirLinkTarget = 'd0';
const fileLink = 'l1';
const fileLinkTarget = 'f0';

const stableFiles = [
  ...Array.from({ length: 30 }, (_, i) => `stable/s${i}.txt`),
  ...Array.from({ length: 10 }, (_, i) => `churn/keep${i}.txt`),
  ...Array.from({ length: 5 }, (_, i) => `churn/kept-dir/k${i}`),
];

// Paths below a churn directory reached through `name` (the directory itself or the link).
function pathsBelow(name) {
  return [
    name,  // when the name is a file, or a link to one
    ...dirFiles.map((file) => `${name}/${file}`),
    ...subFiles.map((file) => `${name}/${subDir}/${file}`),
    `${name}/${subDir}/${subSubDir}/${subSubFile}`,
  ];
}

const churnPaths = [
  ...churnFiles,
  fileLink,
  ...[...churnDirs, dirLink].flatMap(pathsBelow),
].map((name) => `churn/${name}`);

const reported = (relative) => relative.replaceAll('/', path.sep);

module.exports = {
  churnFiles, churnDirs, dirFiles, subDir, subFiles, subSubDir, subSubFile, upLink,
  dirLink, dirLinkTarget, fileLink, fileLinkTarget, stableFiles,
  stablePaths: stableFiles.map(reported),
  allowedPaths: new Set([...stableFiles, ...churnPaths].map(reported)),
};
