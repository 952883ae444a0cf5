#!/usr/bin/env node
// A second S3 client (the AWS SDK for JavaScript) for interoperability checks
// and for the upload benchmark.
//   node s3peer.js <endpoint> <bucket> get <key>            object bytes to stdout
//   node s3peer.js <endpoint> <bucket> list <prefix>        JSON array of keys
//   node s3peer.js <endpoint> <bucket> put <key> <file>     PutObject of a small file
//   node s3peer.js <endpoint> <bucket> upload <key> <file>  lib-storage Upload (multipart)
//   node s3peer.js <endpoint> <bucket> fill <prefix> <count> count one-byte objects "<prefix>NNNN.jpg"
// Keys arrive as UTF-8 arguments. Credentials come from the usual AWS_* variables.
'use strict';

const fs = require('fs');
const { S3Client, GetObjectCommand, ListObjectsV2Command, PutObjectCommand } = require('@aws-sdk/client-s3');
const { Upload } = require('@aws-sdk/lib-storage');

async function main() {
    const [endpoint, bucket, command, key, file] = process.argv.slice(2);
    const client = new S3Client({
        endpoint,
        region: process.env.AWS_REGION || 'us-east-1',
        forcePathStyle: true,
        credentials: {
            accessKeyId: process.env.AWS_ACCESS_KEY_ID || 'S3RVER',
            secretAccessKey: process.env.AWS_SECRET_ACCESS_KEY || 'S3RVER',
        },
    });
    switch (command) {
    case 'get': {
        const answer = await client.send(new GetObjectCommand({ Bucket: bucket, Key: key }));
        process.stdout.write(Buffer.from(await answer.Body.transformToByteArray()));
        break;
    }
    case 'list': {
        const keys = [];
        let token;
        do {
            const page = await client.send(new ListObjectsV2Command({ Bucket: bucket, Prefix: key, ContinuationToken: token }));
            for (const item of page.Contents || [])
                keys.push(item.Key);
            token = page.IsTruncated ? page.NextContinuationToken : undefined;
        } while (token);
        process.stdout.write(JSON.stringify(keys));
        break;
    }
    case 'put':
        await client.send(new PutObjectCommand({ Bucket: bucket, Key: key, Body: fs.readFileSync(file) }));
        break;
    case 'upload':
        await new Upload({ client, queueSize: 4, params: { Bucket: bucket, Key: key, Body: fs.createReadStream(file) } }).done();
        break;
    case 'fill': {
        const count = Number(file);
        for (let first = 0; first < count; first += 25) {
            const batch = [];
            for (let i = first; i < Math.min(count, first + 25); ++i) {
                const name = `${key}${String(i).padStart(4, '0')}.jpg`;
                batch.push(client.send(new PutObjectCommand({ Bucket: bucket, Key: name, Body: 'j' })));
            }
            await Promise.all(batch);
        }
        break;
    }
    default:
        throw new Error(`unknown command ${command}`);
    }
}

main().catch((error) => {
    console.error(`s3peer: ${error.name}: ${error.message}`);
    process.exit(1);
});
