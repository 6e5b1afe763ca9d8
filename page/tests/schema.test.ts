// The page's types and constants against the core's own table, as `velmora --schema` prints it from
// the built program. Where the two differ on purpose, the difference is named here.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { commandNames, PROGRESS_EVENT } from '../store/bridge';
import { initialSettings } from '../store/state';
import { MAX_CONNECTIONS, MAX_KEPT } from '../views/SettingsDialog';

const here = dirname(fileURLToPath(import.meta.url));

interface SchemaMember {
  key: string;
  type: string;
  required: boolean;
}
interface Schema {
  commands: { name: string; args: SchemaMember[]; result: string }[];
  records: { name: string; members: SchemaMember[] }[];
  settings: { key: string; type: string; default: unknown; minimum?: number; maximum?: number; used?: { minimum: number; maximum: number } }[];
  events: { name: string; payload: string }[];
}

function loadSchema(): Schema {
  const binary = process.env.VELMORA_BINARY ?? resolve(here, '../..', process.env.VELMORA_BUILD_DIR ?? 'build', 'velmora');
  if (!existsSync(binary)) {
    throw new Error(`no velmora program at ${binary}: build the core first (scripts/build), or set VELMORA_BINARY`);
  }
  return JSON.parse(execFileSync(binary, ['--schema'], { encoding: 'utf8' })) as Schema;
}

const schema = loadSchema();

// Intended differences, each with its reason.
/** Members the page keeps on a record for itself; the core neither sends nor reads them. */
const pageOnlyMembers: Record<string, string[]> = { Product: ['screens', 'notes'] };
/** Arguments the page sends that the command does not declare, so the core ignores them. */
const ignoredArgs: Record<string, string[]> = { start_download: ['url', 'sha256', 'targetName'] };
/** The page's settings before `get_settings` answers, where they differ from the core's defaults. */
const initialBeforeAnswer: Record<string, unknown> = {
  // the page starts on the GitHub channel; the core's own default is the official one
  defaultChannel: 'github',
  // the download folder is the platform's, known only once the core answers
  downloadDir: '',
};

// The page's declarations, read by the TypeScript compiler itself.
const program = ts.createProgram({
  rootNames: [join(here, '../store/types.ts'), join(here, '../store/bridge.ts')],
  options: { strict: true, noEmit: true, skipLibCheck: true, target: ts.ScriptTarget.ES2020 },
});
const checker = program.getTypeChecker();

function declaredType(file: string, name: string): ts.Type {
  const source = program.getSourceFile(join(here, '../store', file));
  if (!source) throw new Error(`no ${file}`);
  const module = checker.getSymbolAtLocation(source);
  const symbol = module && checker.getExportsOfModule(module).find((s) => s.name === name);
  if (!symbol) throw new Error(`${file} declares no interface ${name}`);
  return checker.getDeclaredTypeOfSymbol(symbol);
}

/** A type as the schema writes it: alternatives sorted, string literals in double quotes. */
function written(type: ts.Type): string {
  if (type.isUnion()) {
    let parts = type.types.map(written);
    if (parts.includes('true') && parts.includes('false')) {
      parts = parts.filter((p) => p !== 'true' && p !== 'false').concat('boolean');
    }
    return [...new Set(parts)].sort().join(' | ');
  }
  if (type.isStringLiteral()) return JSON.stringify(type.value);
  if (checker.isArrayType(type)) return `${written(checker.getTypeArguments(type as ts.TypeReference)[0])}[]`;
  if (type.flags & ts.TypeFlags.Object && type.symbol && type.symbol.name !== '__type') return type.symbol.name;
  return checker.typeToString(type);
}

const sorted = (type: string) => type.split(' | ').sort().join(' | ');

/** `key` or `key?` to its type, for the members of an object type. */
function membersOf(type: ts.Type, skip: string[] = []): Record<string, string> {
  const out: Record<string, string> = {};
  for (const property of checker.getPropertiesOfType(type)) {
    if (skip.includes(property.name)) continue;
    const optional = (property.flags & ts.SymbolFlags.Optional) !== 0;
    const type = written(checker.getTypeOfSymbol(property));
    // an optional member is `T | undefined` to the checker
    out[optional ? `${property.name}?` : property.name] = optional
      ? type.split(' | ').filter((p) => p !== 'undefined').join(' | ')
      : type;
  }
  return out;
}

function schemaMembers(members: SchemaMember[], skip: string[] = []): Record<string, string> {
  const out: Record<string, string> = {};
  for (const m of members) if (!skip.includes(m.key)) out[m.required ? m.key : `${m.key}?`] = sorted(m.type);
  return out;
}

describe('the page against the core’s schema', () => {
  it('declares every record with the core’s members and types', () => {
    for (const record of schema.records) {
      const page = membersOf(declaredType('types.ts', record.name), pageOnlyMembers[record.name]);
      expect(page, record.name).toEqual(schemaMembers(record.members));
    }
    for (const [record, members] of Object.entries(pageOnlyMembers)) {
      const declared = checker.getPropertiesOfType(declaredType('types.ts', record)).map((p) => p.name);
      expect(declared, record).toEqual(expect.arrayContaining(members));
      expect(schema.records.find((r) => r.name === record)?.members.map((m) => m.key)).not.toEqual(
        expect.arrayContaining(members),
      );
    }
  });

  it('calls every command with its arguments and expects its result', () => {
    expect([...commandNames]).toEqual(schema.commands.map((c) => c.name));
    const commands = declaredType('bridge.ts', 'Commands');
    for (const command of schema.commands) {
      const property = checker.getPropertyOfType(commands, command.name);
      expect(property, command.name).toBeDefined();
      const entry = checker.getTypeOfSymbol(property!);
      const args = checker.getTypeOfSymbol(checker.getPropertyOfType(entry, 'args')!);
      const result = checker.getTypeOfSymbol(checker.getPropertyOfType(entry, 'result')!);
      const ignored = ignoredArgs[command.name] ?? [];
      expect(membersOf(args, ignored), command.name).toEqual(schemaMembers(command.args));
      expect(written(result), command.name).toBe(sorted(command.result));
      for (const key of ignored) expect(command.args.map((a) => a.key), command.name).not.toContain(key);
    }
  });

  it('listens to every event with its payload', () => {
    const events = membersOf(declaredType('bridge.ts', 'Events'));
    expect(events).toEqual(Object.fromEntries(schema.events.map((e) => [e.name, e.payload])));
    expect(schema.events.map((e) => e.name)).toContain(PROGRESS_EVENT);
  });

  it('starts from the core’s default settings and keeps to its limits', () => {
    const setting = (key: string) => schema.settings.find((s) => s.key === key)!;
    expect(Object.keys(initialSettings)).toEqual(schema.settings.map((s) => s.key));
    for (const s of schema.settings) {
      const expected = s.key in initialBeforeAnswer ? initialBeforeAnswer[s.key] : s.default;
      expect(initialSettings[s.key as keyof typeof initialSettings], s.key).toEqual(expected);
    }
    expect(setting('defaultChannel').default).toBe('official');
    // the settings dialog offers exactly the connections a download may open
    expect(MAX_CONNECTIONS).toBe(setting('maxConnections').used?.maximum);
    // and keeps fewer installers than the core would accept
    expect(MAX_KEPT).toBeLessThanOrEqual(setting('keepInstallers').maximum!);
  });
});
