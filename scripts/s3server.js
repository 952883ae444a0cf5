#!/usr/bin/env node
// The loopback S3 server of the tests and benchmarks: s3rver, with what it
// lacks and the storage client relies on added the way Amazon S3 does it:
// - conditional writes: PUT and CompleteMultipartUpload honour If-Match and
//   If-None-Match: * (412 PreconditionFailed; If-Match on a missing key is 404
//   NoSuchKey), checked and written as one step per key;
// - a PUT whose body arrives cut short stores nothing (s3rver would keep the
//   part that came), and every object is written beside its place and renamed
//   into it, so a reader never sees half of one;
// - ListMultipartUploads (GET /<bucket>?uploads), AbortMultipartUpload
//   (DELETE /<bucket>/<key>?uploadId=...) and NoSuchUpload for unknown uploads.
// Further buckets may copy how other services answer conditional writes
// (--mode-bucket <name>=<mode>, given as often as needed):
// - "radosgw": Ceph's radosgw 16: If-Match is compared literally with the
//   stored ETag without its quotes (the quoted form HTTP prescribes is refused),
//   and CompleteMultipartUpload ignores If-Match and If-None-Match;
// - "none": conditions are ignored altogether, like many S3-compatible services.
// Path-style addressing only. Usage:
//   node s3server.js --address 127.0.0.1 --port <port> --directory <folder> --bucket <name>
//                    [--mode-bucket <name>=radosgw|none]...
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { Transform, pipeline } = require('stream');

const S3rver = require('s3rver');
const S3Error = require('s3rver/lib/models/error');

function option(name, fallback) {
    const index = process.argv.indexOf(`--${name}`);
    return index >= 0 ? process.argv[index + 1] : fallback;
}

// How each bucket answers conditions: "aws" unless --mode-bucket says otherwise.
const bucketModes = new Map();
process.argv.forEach((argument, index) => {
    if (argument !== '--mode-bucket')
        return;
    const [name, mode] = String(process.argv[index + 1]).split('=');
    if (!['aws', 'radosgw', 'none'].includes(mode))
        throw new Error(`unknown mode in --mode-bucket ${process.argv[index + 1]}`);
    bucketModes.set(name, mode);
});

const server = new S3rver({
    address: option('address', '127.0.0.1'),
    port: Number(option('port', '0')),
    directory: option('directory'),
    silent: true,
    configureBuckets: [option('bucket', 'kv-test'), ...bucketModes.keys()].map(name => ({ name })),
});
const store = server.store;

// One request at a time per object for everything that reads or replaces it.
const objectQueues = new Map();
async function oneAtATime(id, work) {
    const before = objectQueues.get(id) || Promise.resolve();
    let done;
    const mine = before.then(() => new Promise(resolve => (done = resolve)));
    objectQueues.set(id, mine);
    await before;
    try {
        return await work();
    } finally {
        done();
        if (objectQueues.get(id) === mine)
            objectQueues.delete(id);
    }
}

function bareEtag(etag) {
    return String(etag || '').replace(/^W\//, '').replace(/"/g, '').toLowerCase();
}

async function storedEtag(bucket, key) {
    if (!(await store.existsObject(bucket, key)))
        return null;
    return (await store.getMetadata(bucket, key)).etag;
}

async function checkConditions(ctx, bucket, key) {
    const ifMatch = ctx.get('if-match');
    const ifNoneMatch = ctx.get('if-none-match');
    const mode = bucketModes.get(bucket) || 'aws';
    const completion = ctx.method === 'POST' && 'uploadId' in ctx.query;
    if ((!ifMatch && !ifNoneMatch) || mode === 'none' || (mode === 'radosgw' && completion))
        return;
    const etag = await storedEtag(bucket, key);
    const matches = mode === 'radosgw' ? ifMatch === bareEtag(etag) : bareEtag(ifMatch) === bareEtag(etag);
    let refusal = null;
    if (ifNoneMatch === '*' && etag !== null)
        refusal = new S3Error('PreconditionFailed', 'At least one of the pre-conditions you specified did not hold',
                              { Condition: 'If-None-Match' });
    else if (ifMatch && etag === null)
        refusal = new S3Error('NoSuchKey', 'The specified key does not exist.', { Key: key });
    else if (ifMatch && !matches)
        refusal = new S3Error('PreconditionFailed', 'At least one of the pre-conditions you specified did not hold',
                              { Condition: 'If-Match' });
    if (refusal) {
        ctx.req.resume(); // the body that will not be stored
        throw refusal;
    }
}

// The parts being received, per upload, so that an abort waits for them.
const partsInFlight = new Map();
async function trackPart(uploadId, work) {
    const parts = partsInFlight.get(uploadId) || new Set();
    partsInFlight.set(uploadId, parts);
    parts.add(work);
    try {
        return await work;
    } finally {
        parts.delete(work);
        if (!parts.size)
            partsInFlight.delete(uploadId);
    }
}

function uploadsFolder(bucket) {
    return store.getResourcePath(bucket, undefined, 'uploads');
}

function uploadExists(bucket, uploadId) {
    return /^[0-9a-f]+$/.test(uploadId) && fs.existsSync(path.join(uploadsFolder(bucket), uploadId, 'key'));
}

function listUploads(bucket, prefix) {
    const folder = uploadsFolder(bucket);
    const uploads = [];
    for (const uploadId of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
        const keyFile = path.join(folder, uploadId, 'key');
        if (!fs.existsSync(keyFile))
            continue;
        const key = fs.readFileSync(keyFile, 'utf8');
        if (key.startsWith(prefix))
            uploads.push({ Key: key, UploadId: uploadId, Initiated: fs.statSync(keyFile).mtime.toISOString(),
                           StorageClass: 'STANDARD' });
    }
    uploads.sort((a, b) => (a.Key === b.Key ? a.Initiated.localeCompare(b.Initiated) : a.Key < b.Key ? -1 : 1));
    return uploads;
}

async function additions(ctx, next) {
    const match = /^\/([^/]+)(?:\/(.+))?$/.exec(ctx.path);
    if (!match)
        return next();
    const bucket = decodeURIComponent(match[1]);
    const key = match[2] === undefined ? undefined : decodeURIComponent(match[2]);
    const query = ctx.query;

    if (key === undefined) {
        if (ctx.method === 'GET' && 'uploads' in query) {
            ctx.body = { ListMultipartUploadsResult: { Bucket: bucket, Prefix: query.prefix || '', MaxUploads: 1000,
                                                       IsTruncated: false, Upload: listUploads(bucket, query.prefix || '') } };
            return;
        }
        return next();
    }
    if ('uploadId' in query) {
        if (!uploadExists(bucket, query.uploadId)) {
            ctx.req.resume();
            throw new S3Error('NoSuchUpload', 'The specified upload does not exist. The upload ID may be invalid, or the '
                              + 'upload may have been aborted or completed.', { UploadId: query.uploadId });
        }
        if (ctx.method === 'DELETE') {
            // Parts still arriving are written into the upload's folder: let them end first.
            await Promise.allSettled(partsInFlight.get(query.uploadId) || []);
            fs.rmSync(path.join(uploadsFolder(bucket), query.uploadId), { recursive: true, force: true });
            ctx.status = 204;
            return;
        }
        if (ctx.method === 'PUT')
            return trackPart(query.uploadId, next()); // a part: it touches no object
    } else if ('uploads' in query) {
        return next();
    }
    return oneAtATime(`${bucket}/${key}`, async () => {
        if (ctx.method === 'PUT' || ctx.method === 'POST')
            await checkConditions(ctx, bucket, key);
        await next();
    });
}

// Writes content (a buffer or a request body) beside targetPath and renames it
// into place once complete; a body cut short stores nothing. s3rver writes in
// place, keeps whatever part of a body arrived, and leaves a failed write
// stream's error unhandled, which ends the whole server.
async function writeWhole(targetPath, content) {
    const pendingPath = `${targetPath}.${crypto.randomBytes(6).toString('hex')}.pending`;
    const md5 = crypto.createHash('md5');
    let size = 0;
    try {
        if (Buffer.isBuffer(content)) {
            fs.writeFileSync(pendingPath, content);
            md5.update(content);
            size = content.length;
        } else {
            const counter = new Transform({
                transform(chunk, encoding, callback) {
                    md5.update(chunk);
                    size += chunk.length;
                    callback(null, chunk);
                },
            });
            await new Promise((resolve, reject) =>
                pipeline(content, counter, fs.createWriteStream(pendingPath), error => (error ? reject(error) : resolve())));
            if (content instanceof http.IncomingMessage) {
                const headers = content.headers;
                const announced = headers['x-amz-decoded-content-length'] || headers['content-length'];
                if (!content.complete || (announced !== undefined && Number(announced) !== size))
                    throw new S3Error('IncompleteBody', 'You did not provide the number of bytes specified by the '
                                      + 'Content-Length HTTP header');
            }
        }
        fs.renameSync(pendingPath, targetPath);
    } catch (error) {
        fs.rmSync(pendingPath, { force: true });
        throw error;
    }
    return { size, md5: md5.digest('hex') };
}

store.putObject = async function putObject(object) {
    const objectPath = this.getResourcePath(object.bucket, object.key, 'object');
    fs.mkdirSync(path.dirname(objectPath), { recursive: true });
    const { size, md5 } = await writeWhole(objectPath, object.content);
    await this.putMetadata(object.bucket, object.key, object.metadata, md5);
    return { size, md5 };
};

// A part of an upload that was aborted meanwhile fails alone.
store.putPart = async function putPart(bucket, uploadId, partNumber, content) {
    const partPath = path.join(uploadsFolder(bucket), uploadId, String(partNumber));
    if (!uploadExists(bucket, uploadId)) {
        content.resume();
        throw new S3Error('NoSuchUpload', 'The specified upload does not exist.', { UploadId: uploadId });
    }
    const { size, md5 } = await writeWhole(partPath, content);
    fs.writeFileSync(`${partPath}.md5`, md5);
    return { size, md5 };
};

// Before s3rver's routes, after its logging and XML answers.
server.middleware.splice(server.middleware.length - 1, 0, additions);

server.run().then(address => {
    process.stdout.write(`listening on ${address.address}:${address.port}\n`);
}).catch(error => {
    process.stderr.write(`${error.stack || error}\n`);
    process.exit(1);
});
