// Validates each .graphql file of a directory against GitHub's published schema.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const [, , packageDir, documentsDir] = process.argv;
const require = createRequire(join(packageDir, 'package.json'));
const { buildSchema, parse, validate } = require('graphql');
const idl = readFileSync(join(packageDir, 'node_modules/@octokit/graphql-schema/schema.graphql'), 'utf8');

// The published SDL repeats a few field definitions; that is no fault of our documents.
const github = buildSchema(idl, { assumeValidSDL: true });
let failed = 0;
let checked = 0;
for (const name of readdirSync(documentsDir).filter((f) => f.endsWith('.graphql'))) {
  const source = readFileSync(join(documentsDir, name), 'utf8');
  let errors;
  try {
    errors = validate(github, parse(source));
  } catch (error) {
    errors = [error];
  }
  checked += 1;
  for (const error of errors) console.error(`${name}: ${error.message}`);
  failed += errors.length > 0 ? 1 : 0;
}
console.log(`${checked - failed} passed, ${failed} failed`);
process.exit(failed === 0 && checked > 0 ? 0 : 1);
